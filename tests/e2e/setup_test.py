"""Setup files made on the command line, what is registered, and a run by a setup."""

import fcntl
import json
import os
import select
import shutil
import signal
from pathlib import Path

import lab
import setups
from case import RATE, Case, main

EXAMPLE = Path(__file__).parents[2] / "examples" / "demo.xml"


class Setups(Case):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        lab.register(cls.scratch / "registry")

    def setup(self, *words, code=0):
        return self.expect(code, "setup", *words)

    def shown(self, path):
        return json.loads(self.setup("show", path, "--json")[0])["modules"]

    def make(self):
        path = self.path("a.xml")
        setups.make_demo(path)
        return path

    def test_bit_rates_are_kept_for_channels(self):
        path = self.make()
        self.setup("bitrate", path, "1", "0x10", "--nominal", "500k", "--data", "2M")
        self.setup("bitrate", path, "1", "0x20", "--nominal", "250000")
        rates = [(channel.get("bitRate"), channel.get("dataBitRate")) for channel in self.shown(path)[0]["channels"]]
        self.assertEqual(rates[:3], [(500000, 2000000), (250000, 0), (None, None)])
        self.assertIn("bit rate 500000, data 2000000", self.setup("show", path)[0])
        for told, words in [("name the bit rate", []), ("isn't slower", ["--nominal", "500k", "--data", "250k"]),
                            ("1000 to 20000000", ["--nominal", "30M"]), ("--nominal", ["--data", "2M"]),
                            ("--nominal", ["--nominal", "fast"])]:
            self.assertIn(told, self.setup("bitrate", path, "1", "0x10", *words, code=2)[1])
        self.setup("bitrate", path, "1", "all", "--none")
        self.assertFalse(any("bitRate" in channel for channel in self.shown(path)[0]["channels"]))

    def plugins(self, *words, code=0, **options):
        """What is listed, or else what is told."""
        output, errors = self.expect(code, "plugins", *words, **options)
        return json.loads(output) if output.startswith("[") else output + errors

    def unregister(self):
        """The plug-in that this user has, until the end of the test."""
        self.plugins("--unregister", lab.PLUGIN, "--user")
        self.addCleanup(self.plugins, "--register", lab.PLUGIN, "--user")

    def test_demo_is_built_from_nothing(self):
        self.assertEqual(self.make().read_text(), EXAMPLE.read_text())

    def test_run_by_a_setup_delivers_what_is_used_under_its_names(self):
        path, recording = self.make(), self.path("a.pcapng")
        self.setup("channel", path, "Doors", "all", "--used", "no")
        self.setup("channel", path, "Front", "0x20", "--name", "Getriebe ü", "--used", "yes")
        station = lab.Station(setup=path, record=[recording])
        sent = lab.simulate(["CAN combo:5", "LIN combo:2"], "--rate", RATE, "--duration", 2)
        station.settle()
        report, _ = station.stop()
        sent["modules"] = [module for module in sent["modules"] if module["type"] == "CAN combo"]
        self.expect_complete(sent, report, recording)
        self.assertIn("Getriebe ü", [channel["name"] for channel in report["channels"]])

    def test_changes_are_shown_and_the_rest_stays(self):
        path = self.make()
        before = self.shown(path)
        self.setup("set", path, "Front", "--name", "Vorn", "--sync", "pps", "--clock-source", "yes")
        self.setup("set", path, "3", "--config-id", "300")
        self.setup("channel", path, "Vorn", "16", "--used", "no", "--color", "0A0B0C", "--name", "ö")
        vorn, doors, rear = self.shown(path)
        self.assertEqual((vorn["name"], vorn["sync"], vorn["clockSource"]), ("Vorn", "pps", True))
        self.assertEqual(vorn["channels"][0], {"interfaceId": 16, "busType": "CAN FD", "used": False, "name": "ö",
                                               "color": "0A0B0C"})
        self.assertEqual(vorn["channels"][1:], before[0]["channels"][1:])
        self.assertEqual(doors, before[1])
        self.assertEqual((rear["configId"], rear["channels"]), (300, before[2]["channels"]))
        self.setup("set", path, "3", "--config-id", "7")
        self.assertEqual(self.shown(path)[2]["cmId"], 7, "the whole of it")
        self.setup("set", path, "Doors", "--type", "NeoviFire3")
        self.assertEqual(len(self.shown(path)[1]["channels"]), 20)
        self.assertEqual(self.shown(path)[2]["channels"], before[2]["channels"])
        self.setup("remove", path, "1", "Rear")
        self.assertEqual([module["name"] for module in self.shown(path)], ["Doors"])

    def test_commands_on_one_setup_lose_none_of_their_changes(self):
        path = self.path("a.xml")
        self.setup("new", path)
        adding = [lab.spawn([lab.STATION, "setup", "add", str(path), "--type", "CAN combo", "--config-id", str(i)],
                            stderr=-3)
                  for i in range(12)]
        self.assertEqual([process.wait(lab.PATIENCE) for process in adding], [0] * 12)
        self.assertEqual(sorted(module["configId"] for module in self.shown(path)), list(range(12)))
        lock = os.open(self.scratch, os.O_RDONLY)
        fcntl.flock(lock, fcntl.LOCK_EX)
        waiting = [self.start([lab.STATION, "setup", "remove", path, "1"]) for _ in range(2)]
        for process in waiting:
            self.assertTrue(select.select([process.stderr], [], [], lab.PATIENCE)[0])
            self.assertIn(f"waiting until another program has changed the setups in {self.scratch}\n",
                          process.stderr.readline())
        waiting[0].send_signal(signal.SIGINT)
        self.assertEqual(waiting[0].wait(lab.PATIENCE), 1)
        os.close(lock)
        self.assertEqual((waiting[1].wait(lab.PATIENCE), len(self.shown(path))), (0, 11))
        run = ["run", "--setup", path, "--duration", "0.1"]
        self.assertIn("No channel is used", self.expect(0, *run)[1])
        self.setup("channel", path, "2", "0x10", "--used", "yes")
        self.assertNotIn("No channel is used", self.expect(0, *run)[1])

    def test_wrong_names_tell_what_there_is_and_leave_the_file(self):
        path = self.make()
        text = path.read_text()
        for words, told in (
            (["add", path, "--type", "CAN box"], "LIN combo, CAN combo, NeoviFire3"),
            (["add", path, "--type", "CAN combo", "--config-id", "5"], "both listen to CM ID 0x45"),
            (["set", path, "Front", "--config-id", "16"], "no ConfigId 16 for a CAN combo; there are 0 to 15"),
            (["set", path, "Side", "--name", "a"], '1 "Front", 2 "Doors", 3 "Rear"'),
            (["set", path, "4", "--name", "a"], '3 "Rear"'),
            (["set", path, "Front", "--clock-source", "yes"], "--sync pps"),
            (["channel", path, "Front", "0x11", "--used", "yes"], "0x10, 0x20"),
            (["channel", path, "Front", "ten", "--used", "yes"], "0 to 65535"),
            (["channel", path, "Front", "all", "--color", "red"], "FF8000"),
            (["channel", path, "Front", "all", "--used", "perhaps"], "yes"),
            (["remove", path], "MODULE"),
            (["new", path], "is there already"),
        ):
            self.assertIn(told, "".join(self.setup(*words, code=2)), words)
        self.assertEqual(path.read_text(), text)

    def test_what_others_wrote_survives_and_saving_again_changes_nothing(self):
        path = self.make()
        foreign = '<Plugin id="{other}"><Deep a="1">text</Deep></Plugin><Note>of ours</Note></Setup>'
        path.write_text(path.read_text().replace("</Setup>", foreign))
        self.setup("set", path, "Rear", "--name", "Back")
        text = path.read_text()
        for word in ("{other}", '<Deep a="1">text</Deep>', "<Note>of ours</Note>"):
            self.assertIn(word, text)
        self.setup("set", path, "Back", "--name", "Back")
        self.assertEqual(path.read_text(), text)
        self.assertNotEqual(Path(f"{path}.bak").read_text(), text)

    def test_stream_is_kept_and_used_unless_it_is_not_wanted(self):
        path, secret = self.make(), self.path("nats.json")
        secret.write_text('{"user": "u", "password": "hidden"}')
        secret.chmod(0o600)
        self.setup("stream", path, "nats://127.0.0.1:4999", "--station", "é", "--spool", self.path("spool"), "--nats-options",
                   secret, "--stream-wait", 0)
        self.setup("set", path, "Rear", "--name", "Back")
        shown = json.loads(self.setup("show", path, "--json")[0])["stream"]
        self.assertEqual((shown["stream"], shown["nats-options"]), ("nats://127.0.0.1:4999", str(secret)))
        self.assertNotIn("hidden", path.read_text())
        for options, name in (((), "é"), (("--station", "other", "--spool", self.path("another")), "other"),
                              (("--no-stream",), None)):
            report, _ = lab.Station((), "--duration", 0.3, *options, setup=path).stop()
            self.assertEqual(report.get("stream", {}).get("station"), name)
        for words in (["--none"], ["nats://u:hidden@127.0.0.1"], ["--station", "x"]):
            self.setup("stream", path, *words, code=0 if words == ["--none"] else 2)
        self.assertNotIn("stream", json.loads(self.setup("show", path, "--json")[0]))

    def test_plugins_lists_what_is_registered(self):
        self.assertEqual([(plugin["name"], plugin["group"], plugin["module"], plugin["user"])
                          for plugin in self.plugins("--json")], [("CMP", "Automotive bus", lab.PLUGIN, True)])
        self.plugins("--register", lab.PLUGIN)
        self.assertEqual([plugin["user"] for plugin in self.plugins("--json")], [True, False])
        self.plugins("--unregister", lab.PLUGIN)
        text = self.path("a.so")
        text.write_text("no module")
        self.assertIn("can't load", self.plugins("--register", text, code=3))
        self.assertIn("can't load", self.expect(1, "run", "--module", "CAN combo:5", "--plugin", text)[1])
        self.assertIn(str(text), self.plugins("--register", lab.PLUGIN, code=1, env=lab.with_store(text)))

    def test_odd_files_are_registered_taken_out_or_refused_with_the_reason(self):
        folder = self.path("odd")
        folder.mkdir()
        pipe, library, link = folder / "pipe", lab.BIN / "libkvrtcoretypes-64-1.so", folder / "link"
        os.mkfifo(pipe)
        link.symlink_to(lab.PLUGIN)
        store = {"env": lab.with_store(self.path("store"))}
        for code, path, told in ((2, "", "it is empty"), (3, folder, "it is no file"), (3, pipe, "it is no file"),
                                 (3, folder / "none", "there is no such file"), (3, library, "is no plug-in"),
                                 (2, shutil.copy(lab.PLUGIN, folder / "\udcff.so"), "isn't UTF-8")):
            self.assertIn(told, self.plugins("--register", path, code=code, **store))

        def expect_listed(modules, *words, **options):
            listed = self.plugins("--json", *words, **store, **options)
            self.assertEqual([plugin["module"] for plugin in listed if not plugin["user"]], modules)

        for path, module, where in (("cmp_plugin.so", lab.PLUGIN, "/run"), (link, lab.PLUGIN, "/"),
                                    (shutil.copy(lab.PLUGIN, folder / "a b\n'c\".so"), folder / "a b\n'c\".so", "/")):
            expect_listed([str(module)], "--register", path, cwd=where)
            self.assertIn("isn't registered", self.plugins("--unregister", library, code=1, **store))
            expect_listed([str(module)])
            expect_listed([], "--unregister", path, cwd=where)
        expect_listed([str(module)], "--register", module)
        self.assertIn("a b?'c", self.plugins(**store))
        module.chmod(0o666)
        self.unregister()
        new = ["setup", "new", self.path("a")]
        self.assertIn("\"chmod go-w '", self.expect(1, *new, **store)[1])
        expect_listed([], "--unregister", module)
        module.chmod(0o644)
        expect_listed([str(module)], "--register", module)
        module.unlink()
        told = self.expect(0, *new, **store)[1]
        self.assertIn("isn't there any more", told)
        self.assertIn("b?'\\''c\".so'", told, "as a word of a shell")
        expect_listed([], "--unregister", module)

    def test_what_another_user_has_registered_is_not_loaded(self):
        his = self.path("his")
        store, module = his / ".local/share/kestrova/registry", his / "plugin.so"
        his.mkdir()
        shutil.copy(lab.PLUGIN, module)
        machines = [lab.with_store(path) for path in (store, self.path("own"))]
        for variables in machines:  # for all users; the second is our own and names his module
            self.plugins("--register", module, env=variables)
        module.write_text("fails to load")
        lab.run("chown", "-R", "12345", his)
        # His home folder, as su and sudo may leave it.
        home = {**os.environ, "HOME": str(his), "XDG_DATA_HOME": ""}
        self.assertIn(f"{store} isn't looked at, as root takes", self.expect(0, "setup", "new", self.path("a"), env=home)[1])
        self.unregister()
        for variables in machines:
            for code, *words in ((1, "setup", "new", self.path("b")), (1, "run", "--module", "CAN combo:5"),
                                 (1, "plugins", "--register", module), (0, "plugins")):
                self.assertIn(f"{his} belongs to user 12345", "".join(self.expect(code, *words, env=variables)))
        self.assertIn("can't load", self.expect(1, "setup", "new", self.path("b"), "--plugin", module)[1])


if __name__ == "__main__":
    main()
