"""`cmp-station collect` and `fleet status` with a real broker and stations that are made up."""

import contextlib
import json
import random
import signal
import time
from collections import defaultdict
from pathlib import Path

import lab
import nats_client
import traffic
from case import CAN, FRONT, MODULES, NAMES, RATE, Case, main
from nats_client import CAN_LINK, LIN_LINK, Broker, Client, Publisher

URL = f"nats://127.0.0.1:{nats_client.PORT}"
READER = Path(__file__).parent / "stream_reader"
PAIR = [("Front", CAN_LINK), ("Rear", CAN_LINK)]


class Collect(Case):
    def setUp(self):
        self.broker = Broker(self.path("broker"))
        self.addCleanup(lambda: self.broker.kill())
        self.client = Client()
        self.addCleanup(lambda: self.client.close())
        self.client.make_stream()
        self.out = self.path("out")

    def collect(self, code=0, *options, out=None, url=URL):
        """What it says of itself, and its messages."""
        output, errors = self.expect(code, "collect", url, "--out", out or self.out, "--json", *options)
        return json.loads(output) if output else None, errors

    def follow(self, *options, **more):
        return self.start([lab.STATION, "collect", URL, "--out", self.out, "--json", "--follow", *options], **more)

    def stop(self, process, code=0):
        process.send_signal(signal.SIGINT)
        output, errors = process.communicate(timeout=lab.PATIENCE)
        self.assertEqual(process.returncode, code, errors)
        return json.loads(output), errors

    def recording(self, station, session="20231114T221320Z", ending=".pcapng"):
        return self.out / station / (session + ending)

    def expect_all(self, publisher, path, leave=()):
        """Each message that was made is in it once, and all in the order of time."""
        rows = traffic.read_with_tshark(path)
        times = [row.time for row in rows]
        self.assertEqual(times, sorted(times))
        numbers = defaultdict(list)
        for row in rows:
            numbers[row.name].append(int.from_bytes(row.data, "little"))
        wanted = {name: [i for i in range(count) if i not in leave]
                  for (name, _), count in zip(publisher.channels, publisher.numbers)}
        self.assertEqual(numbers, wanted)

    def journals(self):
        return list(self.out.glob("*/*.collecting.pcapng"))

    def test_sessions_become_recordings_under_safe_names(self):
        names = {"../a/b": "=2E.=2Fa=2Fb", "Prüfstand 7": "Pr=C3=BCfstand 7", "a=20b": "a=3D20b", "": "="}
        stations = {name: Publisher(self.client, name, channels=[*PAIR, ("Doors", LIN_LINK)]) for name in names}
        for turn in range(5):
            for publisher in stations.values():
                publisher.publish(channels=[[0], [2, 1], [1, 0, 2], [0, 1], [2]][turn])
        for name in ("../a/b", "a=20b"):
            stations[name].end()
        report, _ = self.collect(0, "--format", ".pcapng", "--format", ".csv")
        self.assertEqual({session["station"]: session["finished"] for session in report["sessions"]},
                         {"../a/b": True, "Prüfstand 7": False, "a=20b": True, "": False})
        self.assertEqual({path.name for path in self.out.iterdir()}, {".collect", *names.values()})
        for name, publisher in stations.items():
            self.expect_all(publisher, self.recording(names[name]))
            self.assertEqual(len(traffic.read_csv(self.recording(names[name], ending=".csv"))), 50)
        self.assertEqual({path.parent.name for path in self.journals()}, {names["Prüfstand 7"], "="})
        # A journal is a recording too.
        self.assertEqual(len(traffic.read_with_tshark(self.journals()[0])), 50)
        stations[""].publish(3)
        stations[""].end()
        report, _ = self.collect()
        self.assertEqual((report["batches"], report["messages"]), (4, 30))
        self.expect_all(stations[""], self.recording("="))
        self.assertEqual((self.collect()[0]["batches"], len(self.journals())), (0, 1))
        _, errors = self.expect(2, "collect", URL, "--out", self.out, "--station", "a*")
        self.assertIn("begun with station", errors)

    def test_killed_at_any_moment_each_message_is_there_once(self):
        draw = random.Random(1)
        stations = [Publisher(self.client, f"bench{i}", channels=PAIR) for i in range(3)]
        for kill in range(8):
            process = self.follow("--quiet")
            if kill > 0:  # it has something to do from the start
                time.sleep(draw.uniform(0.9, 1.3))
            for _ in range(40):
                for publisher in stations:
                    publisher.publish(messages=200)
                    if draw.random() < 0.2:  # sent again, with the broker none the wiser
                        publisher.send(draw.choice(publisher.made), **{"Nats-Msg-Id": f"again {draw.random()}"})
            time.sleep(draw.uniform(0, 0.3))
            process.kill()
            process.wait()
            for journal in self.journals()[:kill % 2]:  # torn within a batch
                with open(journal, "r+b") as file:
                    whole = file.read()
                    file.write(whole[:draw.randrange(1, 500)])
        for publisher in stations:
            publisher.end()
        report, errors = self.collect()
        self.assertIn("torn", errors)
        self.assertEqual([session["finished"] for session in report["sessions"]], [True] * 3)
        for i, publisher in enumerate(stations):
            self.expect_all(publisher, self.recording(f"bench{i}"))

    def test_missing_and_broken_batches_are_told(self):
        publisher = Publisher(self.client, "bench")
        for number in range(12):
            batch = publisher.make()
            if number not in (0, 4, 5, 6, 9):
                publisher.send(batch)
        publisher.end()
        subject, headers, payload = publisher.made[1]
        for i, (wrong, broken) in enumerate([({}, payload[:-4]), ({"Cmp-Batch": 0}, payload), ({"Cmp-Batch": "x"}, payload),
                                             ({"Cmp-Station": "other"}, payload), ({"Cmp-Session": ""}, payload),
                                             ({"Cmp-Batch": 2**60}, payload)]):
            self.client.ask(subject, broken, {**headers, "Nats-Msg-Id": f"bad{i}", "Cmp-Session": "bad", **wrong})
        report, errors = self.collect(1)
        self.assertIn("5 batches of station bench, session 20231114T221320Z, are missing in the stream: "
                      "cmp.bench: 1, 5 to 7, 10", errors)
        self.assertEqual((report["missingBatches"], report["unusable"], report["batches"]), (5, 6, 8))
        self.expect_all(publisher, self.recording("bench"), leave=[*range(10), *range(40, 70), *range(90, 100)])
        # What comes late has a place of its own.
        publisher.send(publisher.made[5])
        report, _ = self.collect(1)
        self.assertEqual((report["missingBatches"], report["batches"]), (4, 1))
        rows = traffic.read_with_tshark(self.recording("bench", "20231114T221320Z-2"))
        self.assertEqual([row.data[0] for row in rows], list(range(50, 60)))

    def test_one_bad_batch_or_folder_costs_no_other(self):
        (self.out / "blocked").parent.mkdir()
        (self.out / "blocked").write_text("somebody's file")
        publisher, blocked = Publisher(self.client, "bench"), Publisher(self.client, "blocked")
        for number in range(300):
            blocked.publish()
            if number % 50 == 0:
                publisher.publish()
        subject, headers, payload = publisher.make()
        cut = nats_client.block(1, b"\x01\x00")  # an interface without room for what it is
        self.client.ask(subject, payload + cut, headers)
        publisher.publish(3)
        publisher.send(publisher.made[0], **{"Nats-Msg-Id": "again"})
        self.client.ask(subject, publisher.made[1][2], {**publisher.made[0][1], "Nats-Msg-Id": "other"})
        report, errors = self.collect(1, "--format", ".pcapng", "--format", ".pcapng")
        self.assertIn("batch 1 of cmp.bench has come again with other contents", errors)
        self.assertRegex(errors, "batch 7 of cmp.bench ends where it can't be read, and is left out with its 10 messages")
        self.assertEqual((report["differing"], report["alreadyThere"], report["diskFull"]), (1, 2, False))
        self.expect_all(publisher, self.recording("bench"), leave=range(60, 70))
        self.assertIn(f"goes into {self.out / 'blocked=-2'}", errors)
        self.expect_all(blocked, self.recording("blocked=-2"))
        blocked.end()
        (self.out / "blocked").unlink()  # it stays where it was begun
        self.assertNotIn("can't be written", self.collect()[1])
        self.expect_all(blocked, self.recording("blocked=-2"))

    def test_channels_of_a_split_session_are_merged_by_time(self):
        publisher = Publisher(self.client, "bench", channels=PAIR, split=True)
        made = []
        for _ in range(20):
            made += [publisher.make(messages, [channel]) for messages, channel in ((7, 0), (13, 1))]
        for batch in random.Random(2).sample(made, len(made)):
            publisher.send(batch)
        for channel in (0, 1):  # one of them isn't the end yet
            publisher.publish(messages=0, channels=[channel], last=True)
            report, _ = self.collect(0, "--format", ".log", "--format", ".pcapng")
            self.assertEqual((report["missingBatches"], report["sessions"][0]["finished"]), (0, channel == 1))
        self.expect_all(publisher, self.recording("bench"))
        rows = traffic.read_with_python_can(self.recording("bench", ending=".log"))
        self.assertEqual([row.time for row in rows], sorted(row.time for row in rows))
        self.assertEqual(len(rows), 400)

    def test_batches_that_are_outstanding_are_waited_for(self):
        stations = [Publisher(self.client, name) for name in ("ends", "goes on")]
        for publisher in stations:
            publisher.publish(5)
        self.collect(0, "--durable", "mine")
        for publisher in stations:
            publisher.publish(8)
        self.client.take("mine", 12)  # as if to a collector that was killed
        stations[0].end()
        later = Publisher(self.client, "goes on", "later")
        later.publish(2)
        waiting, later = (Publisher(self.client, "waits", session) for session in ("first", "later"))
        waiting.publish(2)
        later.send(later.make(), **{"Cmp-Others": 1})  # more of the first one is in the spool
        process = self.follow("--durable", "mine", "--quiet")
        lab.wait_until(lambda: "ends" not in [path.parent.name for path in self.journals()], "a session is finished")
        report, errors = self.stop(process)
        self.assertEqual(([session["finished"] for session in report["sessions"]], errors), ([True, True, False, False, False], ""))
        for publisher in stations:
            self.expect_all(publisher, self.recording(publisher.token.replace("=20", " ")))

    def test_what_the_consumer_leaves_out_is_asked_of_the_stream(self):
        publisher, other = Publisher(self.client, "bench"), Publisher(self.client, "other")
        publisher.publish(3)
        other.publish()
        self.collect(0, "--durable", "mine")
        for _ in range(3):
            publisher.publish()
            other.publish()
        self.client.take("mine", 5, acknowledges=True)
        publisher.make()  # and not sent
        publisher.publish(2)
        publisher.end()
        report, errors = self.collect(1, "--durable", "mine")
        self.assertIn("3 batches of station bench, session 20231114T221320Z, that the broker left out were", errors)
        self.assertIn("session 20231114T221320Z, are missing in the stream: cmp.bench: 7\n", errors)
        self.assertEqual((report["missingBatches"], report["unusable"]), (1, 0))
        self.expect_all(publisher, self.recording("bench"), leave=range(60, 70))
        self.expect_all(other, self.recording("other"))

    def test_stations_and_times_are_chosen(self):
        stations = [Publisher(self.client, name) for name in ("bench 1", "bench 2", "car")]
        for publisher in stations:
            publisher.publish(5)
            publisher.end()
        report, _ = self.collect(0, "--station", "bench ?", "--from", "2023-11-14T22:13:20.025Z")
        self.assertEqual([session["station"] for session in report["sessions"]], ["bench 1", "bench 2"])
        self.assertEqual((report["passedOver"], report["missingBatches"]), (6 + 4, 0))
        self.expect_all(stations[0], self.recording("bench 1"), leave=range(25))

    def test_a_full_disk_is_waited_for(self):
        disk = lab.mount(self.path("disk"), "4M")
        self.addCleanup(lab.run, "umount", "--lazy", disk)
        self.out, filler = disk / "out", disk / "filler"
        publisher = Publisher(self.client, "bench")
        publisher.publish(10)
        process = self.follow("--quiet")
        lab.wait_until(self.journals, "collecting has begun")

        def fill():
            with contextlib.suppress(OSError), open(filler, "wb", buffering=0) as file:
                while file.write(bytes(4096)):
                    pass
            publisher.publish(20, messages=500)
            self.assertRegex(process.stderr.readline(), "No space left on device; nothing is acknowledged")

        fill()
        filler.unlink()
        self.assertIn("collecting goes on", process.stderr.readline())
        fill()
        process.kill()  # with batches that aren't on the disk
        filler.unlink()
        publisher.end()
        self.collect()
        self.expect_all(publisher, self.recording("bench"))

    def test_a_broker_that_restarts_and_a_stream_that_is_gone(self):
        publisher = Publisher(self.client, "bench")
        publisher.publish(10)
        process = self.follow("--quiet")
        lab.wait_until(self.journals, "collecting has begun")
        self.broker.kill()
        self.assertIn("trying again", process.stderr.readline())
        self.broker.start()
        self.assertIn("collecting goes on from " + URL, process.stderr.readline())
        self.client.close()
        self.client = publisher.client = Client()
        publisher.publish(10)
        lab.wait_until(lambda: self.client.api("STREAM.INFO.CMP", consumers=True)["state"]["consumer_count"] == 1,
                       "the consumer is there")
        self.client.api("STREAM.DELETE.CMP")
        self.assertRegex(process.stderr.readline(), "the stream CMP is gone|the consumer .* is gone")
        self.client.make_stream()
        for batch in publisher.made:  # most of them are known
            publisher.send(batch)
        publisher.publish(5)
        publisher.end()
        lab.wait_until(self.recording("bench").exists, "there is a recording")
        self.stop(process)
        self.expect_all(publisher, self.recording("bench"))

    def test_what_is_refused_says_why(self):
        Publisher(self.client, "bench").publish()
        process = self.follow("--quiet", "--durable", "mine")
        lab.wait_until(self.journals, "collecting has begun")
        self.assertIn("another collector writes into", self.collect(1)[1])
        self.assertIn("another collector uses the consumer mine", self.collect(1, "--durable", "mine", out=self.path("b"))[1])
        self.stop(process)
        self.assertIn("there is no stream OTHER", self.collect(1, "--stream-name", "OTHER", out=self.path("c"))[1])
        self.assertIn("nobody answers", self.collect(1, url="nats://127.0.0.1:4999", out=self.path("d"))[1])
        self.assertIn("--nats-options", self.collect(2, url="nats://me:secret@127.0.0.1", out=self.path("e"))[1])
        config, login = self.path("config"), self.path("login")
        config.write_text('authorization { user: me, password: pass-right }\n')
        self.addCleanup(Broker(self.path("guarded"), "-c", config, port=4333).kill)
        for password, told in (("pass-wrong", "refuses this user"), ("pass-right", "there is no stream CMP")):
            login.write_text(json.dumps({"user": "me", "password": password}))
            login.chmod(0o600)
            _, errors = self.collect(1, "--nats-options", login, url="nats://127.0.0.1:4333", out=self.path("f"))
            self.assertIn(told, errors)
            self.assertNotIn("pass-", errors)

    def test_credentials_with_a_signed_token_let_a_station_and_a_collector_in(self):
        config, own, foreign = self.path("broker.conf"), self.path("own.creds"), self.path("foreign.creds")
        url = "nats://127.0.0.1:4334"
        for file in (foreign, own):  # the last one is of the broker
            code, _, errors = lab.call(["node", str(READER / "make_credentials.js"), str(config), str(file)])
            self.assertEqual(code, 0, errors)
        self.addCleanup(Broker(self.path("operator"), "-c", config, port=4334).kill)
        told = {}
        for name, file in (("own", own), ("foreign", foreign)):
            station = lab.Station(FRONT, "--stream", url, "--station", name, "--spool", self.path(name),
                                  "--stream-wait", 4, "--nats-creds", str(file))
            lab.simulate(CAN, "--rate", 100, "--duration", 0.3)
            told[name] = station.stop()[0]["stream"]
        self.assertEqual((told["own"]["connected"], told["own"]["backlogMessages"]), (True, 0))
        self.assertGreater(told["own"]["acknowledged"], 0)
        self.assertIn("refuses this user", told["foreign"]["failure"])
        self.collect(0, "--nats-creds", own, url=url)
        self.assertEqual([path.parent.name for path in self.out.rglob("*.pcapng")], ["own"])
        own.chmod(0o644)
        self.assertIn("chmod 600", self.collect(2, "--nats-creds", own, url=url)[1])

    def test_a_station_read_by_a_client_of_others_and_by_ours(self):
        own, folder = self.path("own.pcapng"), self.path("read")
        folder.mkdir()
        station = lab.Station(NAMES, "--stream", URL, "--station", "Prüfstand 1", "--spool", self.path("spool"),
                              "--stream-wait", 60, record=[own])
        sent = lab.simulate(MODULES, "--rate", RATE // 5, "--duration", 3)
        station.settle()
        report, _ = station.stop()
        self.assertTrue((READER / "node_modules").exists(), "scripts/test installs the reader from npm")
        code, output, errors = lab.call(["node", str(READER / "read_stream.js"), URL, "CMP", str(folder)])
        self.assertEqual(code, 0, errors)
        rows = []
        for number, line in enumerate(output.splitlines(), 1):
            batch = json.loads(line)
            headers = batch["headers"]
            self.assertEqual((batch["subject"], headers["Cmp-Batch"]), ("cmp.Pr=C3=BCfstand=201", str(number)))
            there = traffic.read_with_tshark(batch["file"])
            self.assertEqual(len(there), int(headers["Cmp-Messages"]))
            times = [int(headers["Cmp-First-Time"]), *(row.time for row in there), int(headers["Cmp-Last-Time"])]
            self.assertTrue(not there or (times == sorted(times) and times[0] == times[1] and times[-1] == times[-2]))
            rows += there
        self.assertEqual(headers.get("Cmp-End"), "1")
        self.assertGreater(number, 5)
        self.expect_rows_of(sent, report, rows)
        self.collect()
        session, = (self.out / "Pr=C3=BCfstand 1").glob("*.pcapng")
        # Messages of one time are in the order of the channels, which each file has in an order of its own.
        collected, recorded = (traffic.read_with_tshark(path) for path in (session, own))
        self.assertEqual([row.time for row in collected], [row.time for row in recorded])
        self.assertEqual(*(sorted(rows, key=lambda row: (row.time, row.name)) for rows in (collected, recorded)))
        stations = json.loads(self.expect(0, "fleet", "status", URL, "--json")[0])["stations"]
        self.assertEqual([(each["station"], each["session"], each["lost"], each["ended"]) for each in stations],
                         [("Prüfstand 1", session.stem, 0, True)])

    def test_fleet_status(self):
        self.assertEqual(json.loads(self.expect(0, "fleet", "status", URL, "--json")[0]), {"stations": []})
        self.client.make_bucket()
        for name, text in (("old one", {"session": "s0", "time": time.time_ns()}), ("broken", "{")):
            self.client.put_heartbeat(nats_client.token_of(name), text if text == "{" else json.dumps(text))
        wanted = {"session": "s1", "time": time.time_ns() + 3600 * 10**9, "rate": 200.5, "backlog_messages": 7,
                  "backlog_bytes": 2_000_000, "spool_lost": 3, "lost": 4, "version": "0.1.0"}

        def look():
            self.client.put_heartbeat("bench", json.dumps(wanted))
            output, _ = self.expect(0, "fleet", "status", URL, "--json")
            self.stations = {station["station"]: station for station in json.loads(output)["stations"]}
            return self.stations["old one"]["stale"]

        lab.wait_until(look, "a station that says nothing is stale")
        bench = self.stations["bench"]
        self.assertAlmostEqual(bench.pop("clockOffsetSeconds"), 3600, delta=60)
        self.assertEqual({name: bench[name] for name in ("session", "stale", "rate", "backlogMessages", "spoolLost", "lost")},
                         {"session": "s1", "stale": False, "rate": 200.5, "backlogMessages": 7, "spoolLost": 3, "lost": 4})
        self.assertIn("no JSON object", self.stations["broken"]["error"])
        table = self.expect(0, "fleet", "status", URL)[0].splitlines()
        self.assertRegex(table[1], r"bench +s1 +\d+ s +20[01] +7 +2\.0 +3 +4  clock 60 min ahead")
        self.assertRegex(table[3], r"old one .* stale$")


if __name__ == "__main__":
    main()
