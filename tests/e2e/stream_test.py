"""`cmp-station run --stream` with a real broker: all that was measured is in the stream once and in order."""

import base64
import contextlib
import json
import os
import random
import re
import signal
import struct
import sys
import time
from collections import defaultdict
from pathlib import Path

import lab
import nats_client
import traffic
from case import CAN, FRONT, MODULES, NAMES, RATE, Case, main
from nats_client import Broker, Client

WRONG_CLOCK = sys.argv.pop(1)
URL = f"nats://127.0.0.1:{nats_client.PORT}"


def late_by(seconds):
    """Variables of a program that has the clock so late."""
    return {**os.environ, "LD_PRELOAD": WRONG_CLOCK, "WRONG_CLOCK": str(seconds)}


class Stream(Case):
    def setUp(self):
        self.broker = Broker(self.path("broker"))
        self.addCleanup(lambda: self.broker.kill())
        self.spool = self.path("spool")

    def forget_identifiers(self):
        """The broker knows the identifiers of batches for a moment only, as after hours."""
        client = Client()
        client.make_stream(duplicate_window=10**8)
        client.close()

    def station(self, modules=FRONT, *options, url=URL, name="bench 1", **more):
        station = lab.Station(modules, "--stream", url, "--station", name, "--spool", self.spool, *options, **more)
        self.addCleanup(lab.end, station.process)
        return station

    def batches(self, subject="cmp."):
        """Those of the stream: headers and payload, in order."""
        found = []
        with contextlib.closing(Client()) as client:
            state = client.api("STREAM.INFO.CMP")["state"]
            for number in range(max(state["first_seq"], 1), state["last_seq"] + 1):
                message = client.api("STREAM.MSG.GET.CMP", seq=number)["message"]
                lines = base64.b64decode(message["hdrs"]).decode().split("\r\n")[1:]
                headers = dict(line.split(": ", 1) for line in lines if line)
                if message["subject"].startswith(subject):
                    found.append((message["subject"], headers, base64.b64decode(message.get("data", ""))))
        return found

    def write(self, payloads):
        path = self.path("payloads.pcapng")
        path.write_bytes(b"".join(payloads))
        return path

    def rows(self, batches):
        """What tshark reads in their payloads, session by session; the headers say the same of each."""
        sessions = defaultdict(list)
        for subject, headers, payload in batches:
            sessions[subject, headers["Cmp-Session"]].append((headers, payload))
        return [row for session in sessions.values() for row in self.rows_of_session(session)]

    def rows_of_session(self, batches):
        rows = traffic.read_with_tshark(self.write([payload for _, payload in batches]))
        rest = list(rows)
        for number, (headers, _) in enumerate(batches):
            count = int(headers["Cmp-Messages"])
            own, rest = rest[:count], rest[count:]
            self.assertEqual(int(headers["Cmp-Batch"]), number + 1)
            self.assertRegex(headers["Nats-Msg-Id"], f"{headers['Cmp-Session']}/cmp\\.[^/]*/{number + 1}")
            self.assertEqual([row.time for row in own], sorted(row.time for row in own))
            if own:
                self.assertEqual((int(headers["Cmp-First-Time"]), int(headers["Cmp-Last-Time"])),
                                 (own[0].time, own[-1].time))
        self.assertEqual(rest, [])
        return rows

    def expect_stream(self, sent, report, rows):
        """All that was measured is in it, once and in order on each channel, and the report says so."""
        stream = report["stream"]
        self.expect_rows_of(sent, report, sorted(rows, key=lambda row: row.time))
        self.assertEqual((stream["acknowledged"], stream["backlogMessages"], stream["lost"]), (len(rows), 0, 0))
        self.assertEqual([path.name for path in self.spool.glob("*.pcapng")], [])

    def test_each_message_is_in_the_stream_once(self):
        for split, names, modules in [("station", NAMES, MODULES), ("channel", FRONT, CAN)]:
            with self.subTest(split):
                station = self.station(names, "--stream-split", split, "--stream-batch", "20KiB", name=f"é/{split}")
                self.assertIn("libnats", Path(f"/proc/{station.process.pid}/maps").read_text())
                sent = lab.simulate(modules, "--rate", RATE, "--duration", 2)
                report, _ = station.stop()
                batches = self.batches(f"cmp.=C3=A9=2F{split}")
                self.expect_stream(sent, report, self.rows(batches))
                by_subject = defaultdict(list)
                for subject, headers, _ in batches:
                    by_subject[subject].append(headers.get("Cmp-End"))
                    self.assertEqual(headers["Cmp-Station"], f"=C3=A9=2F{split}")
                    self.assertEqual(headers["Cmp-Session"], report["stream"]["session"])
                for ends in by_subject.values():
                    self.assertEqual(ends, [None] * (len(ends) - 1) + ["1"])
                subjects = {f"cmp.=C3=A9=2F{split}" + (f".{channel['module']}.{channel['interfaceId']}"
                                                      if split == "channel" else "")
                            for channel in report["channels"] if channel["frames"]}
                self.assertEqual(set(by_subject), subjects)
        station = lab.Station(FRONT)
        self.assertNotIn("libnats", Path(f"/proc/{station.process.pid}/maps").read_text())
        station.stop()

    def test_broker_that_goes_away_or_keeps_silent_loses_and_doubles_nothing(self):
        self.forget_identifiers()
        self.broker.kill()
        station = self.station(FRONT, "--stream-wait", lab.PATIENCE, "--stream-batch", "20KiB")
        simulator = lab.start_simulator(CAN, "--rate", RATE, "--duration", 15)
        time.sleep(1)
        for _ in range(4):
            self.broker.start()
            time.sleep(1.3)
            self.broker.kill()
            time.sleep(0.4)
        self.broker.start()
        self.broker.process.send_signal(signal.SIGSTOP)
        sent = lab.finish_simulator(simulator)
        time.sleep(6)  # until it tries to connect again
        self.broker.process.send_signal(signal.SIGCONT)
        report, errors = station.stop(number=signal.SIGTERM)
        self.expect_stream(sent, report, self.rows(self.batches()))
        self.assertIn("nobody answers there", errors)
        self.assertRegex(errors, "doesn't say that it keeps them|didn't answer in time")
        self.assertIn("the stream goes on", errors)

    def read_spool(self):
        """The batches in its parts, by session and number; the last one may be torn."""
        found = []
        for part in sorted(self.spool.glob("*.pcapng")):
            data = part.read_bytes()
            at = 0
            while at + 28 < len(data):
                size = struct.unpack_from("<I", data, at + 4)[0] + struct.unpack_from("<Q", data, at + 16)[0]
                text = data[at:at + 300].decode("ascii", "replace")
                words = dict(re.findall(r"(batch|session)=(\S+)", text))
                if at + size <= len(data):
                    found.append((words["session"], int(words["batch"])))
                at += size
        return found

    def test_killed_station_sends_the_rest_with_its_next_run(self):
        self.forget_identifiers()
        draw = random.Random(2)
        simulator = lab.start_simulator(CAN, "--rate", RATE, "--duration", 20)
        left, told = set(), ""
        for turn in range(5):
            if turn in (1, 3):
                self.broker.kill()
            station = self.station(FRONT, "--stream-batch", "20KiB", "--stream-age", "100ms")
            time.sleep(1 + draw.random())
            if turn in (2, 4):
                lab.wait_until(lambda: len(self.batches()) > len(left), "it goes on after a kill")
            station.process.send_signal(signal.SIGKILL)
            told += station.finish()[2]
            left |= set(self.read_spool())
            part = max(self.spool.glob("*.pcapng"))
            if turn == 1:  # as a kill within the write leaves it
                data = part.read_bytes()
                torn = data[:data.find(b"\x0a\x0d\x0d\x0a", 1) // 2]
                part.write_bytes(data + torn)
            if turn in (1, 3):
                self.broker.start()
        station = self.station(FRONT, "--stream-wait", lab.PATIENCE)
        lab.wait_until(lambda: set(self.read_spool()) <= {(one, number) for one, number in self.read_spool()
                                                          if one not in {session for session, _ in left}},
                       "what was left is sent")
        lab.finish_simulator(simulator)
        report, errors = station.stop()
        self.assertIn(f"{len(torn)} bytes of ", told + errors)
        batches = self.batches()
        there = [(headers["Cmp-Session"], int(headers["Cmp-Batch"])) for _, headers, _ in batches]
        self.assertEqual(len(there), len(set(there)))
        self.assertEqual(left - set(there), set())
        rows = self.rows(batches)
        self.assertEqual(len({session for session, _ in there}), 6)
        numbers = defaultdict(list)
        for row in rows:
            numbers[row.name].append(int.from_bytes(row.data[:4], "little"))
        for name, there in numbers.items():  # gaps are where no station ran
            self.assertEqual(there, sorted(set(there)), name)
        self.assertEqual(list(self.spool.glob("*.pcapng")), [])

    def test_spool_that_is_full_loses_the_oldest_and_counts_it(self):
        self.broker.kill()
        station = self.station(FRONT, "--spool-limit", "1MiB", "--stream-batch", "16KiB", "--stream-wait", 0)
        sent = lab.simulate(CAN, "--rate", RATE, "--duration", 5)
        report, errors = station.stop(code=1)
        stream = report["stream"]
        self.assertGreater(stream["lost"], 0)
        self.assertEqual(stream["lost"] + stream["backlogMessages"], sum(traffic.sent_counts(sent).values()))
        self.assertLess(sum(path.stat().st_size for path in self.spool.glob("*.pcapng")), 1.2 * 2**20)
        self.assertIn("the oldest had to go as the spool is full", errors)
        self.assertIn(f"{stream['backlogMessages']} messages are in the spool", errors)
        station = self.station(FRONT, "--stream-wait", 10 * lab.PATIENCE, "--duration", 0.3)
        time.sleep(1)
        report, _ = station.stop()
        self.assertEqual(report["stream"]["backlogMessages"], stream["backlogMessages"])
        self.broker.start()
        output, _ = self.expect(0, "stream", URL, "--station", "bench 1", "--spool", self.spool)
        self.assertIn(f"{stream['backlogMessages']} messages sent, 0 left", output)
        rows = traffic.read_with_tshark(self.write([payload for _, _, payload in self.batches()]))
        self.assertEqual(len(rows), stream["backlogMessages"])
        ends = defaultdict(int)
        for row in rows:
            ends[row.name] = max(ends[row.name], int.from_bytes(row.data[:4], "little"))
        self.assertEqual({end for end in ends.values()}, {5 * RATE - 1})

    def test_spool_that_can_t_be_written_is_told_and_nothing_is_doubled(self):
        self.forget_identifiers()
        disk = lab.mount(self.path("disk"), "2M")
        self.addCleanup(lab.run, "umount", disk)
        self.spool, note = disk / "spool", disk / "spool" / "acknowledged.new"
        note.mkdir(parents=True)  # in the place of the note
        told, drive = self.path("told"), self.path("drive.pcapng")
        with told.open("w") as file:
            station = self.station(FRONT, "--stream-batch", "16KiB", stderr=file)
        lab.simulate(CAN, "--rate", RATE, "--duration", 1)
        lab.wait_until(lambda: "can't be written: after the next start more is sent again" in told.read_text(), "it is told")
        lab.wait_until(lambda: set(self.read_spool()) <= {(headers["Cmp-Session"], int(headers["Cmp-Batch"]))
                                                          for _, headers, _ in self.batches()}, "all is stored")
        station.process.send_signal(signal.SIGKILL)
        station.finish()
        self.broker.kill()
        station = self.station(FRONT, "--stream-batch", "16KiB", "--stream-wait", lab.PATIENCE, record=[drive])
        sent = lab.simulate(CAN, "--rate", 4 * RATE, "--duration", 3)  # more than there is room for
        self.broker.start()
        note.rmdir()
        lab.wait_until(lambda: not self.read_spool(), "there is room again")
        more = lab.simulate(CAN, "--rate", RATE, "--duration", 0.5)
        report, errors = station.stop(code=1)
        self.assertRegex(errors, "No space left on device")
        count = sum(traffic.sent_counts(sent).values()) + sum(traffic.sent_counts(more).values())
        self.assertEqual((sum(channel["frames"] for channel in report["channels"]), report["recordings"][0]["records"],
                          report["droppedFrames"]), (count, count, 0))
        batches = self.batches()
        own = [(int(headers["Cmp-Batch"]), int(headers["Cmp-Messages"])) for _, headers, _ in batches
               if headers["Cmp-Session"] == report["stream"]["session"]]
        self.assertEqual([number for number, _ in own], sorted({number for number, _ in own}))
        spooled = report["recordings"][1]
        self.assertEqual((spooled["records"], spooled["records"] + spooled["lost"]), (sum(size for _, size in own), count))
        self.assertEqual((report["stream"]["backlogMessages"], report["stream"]["lost"]), (0, 0))
        self.assertEqual(len({headers["Nats-Msg-Id"] for _, headers, _ in batches}), len(batches))

    def test_damage_in_a_spool_costs_what_is_damaged_alone(self):
        self.broker.kill()
        station = self.station(FRONT, "--stream-batch", "16KiB", "--stream-wait", 0)
        sent = lab.simulate(CAN, "--rate", RATE, "--duration", 1)
        station.stop()
        part, foreign = max(self.spool.glob("*.pcapng")), self.spool / "20261123-drive-0001.pcapng"
        data = bytearray(part.read_bytes())
        size = struct.unpack_from("<I", data, 4)[0] + struct.unpack_from("<Q", data, 16)[0]
        data[size] = 0  # the second batch's
        part.write_bytes(data)
        foreign.write_bytes(b"somebody's recording")
        self.broker.start()
        _, errors = self.expect(1, "stream", URL, "--station", "bench 1", "--spool", self.spool)
        self.assertRegex(errors, "bytes of .* are no whole batch and were left out")
        self.assertIn(f"{foreign} is no part of a spool", errors)
        self.assertEqual(list(self.spool.glob("*.pcapng")), [foreign])
        self.assertEqual(foreign.read_bytes(), b"somebody's recording")
        batches = self.batches()
        numbers = [int(headers["Cmp-Batch"]) for _, headers, _ in batches]
        self.assertEqual(numbers, [1, *range(3, numbers[-1] + 1)])
        there = sum(int(headers["Cmp-Messages"]) for _, headers, _ in batches)
        self.assertLess(sum(traffic.sent_counts(sent).values()) - there, 16 * 1024 / 40)

    def test_faults_of_the_broker_are_told_and_mend(self):
        """A disk without room, a stream that is deleted, a name that is taken, a clock that is wrong."""
        self.broker.kill()
        limits = self.path("limits.conf")
        limits.write_text("jetstream { max_file_store: 300K }")
        broker = Broker(self.path("small"), "-c", limits)
        self.addCleanup(broker.kill)
        station = self.station(FRONT, "--stream-batch", "16KiB", "--stream-wait", lab.PATIENCE)
        simulator = lab.start_simulator(CAN, "--rate", RATE, "--duration", 6)
        time.sleep(3)
        limits.write_text("jetstream { max_file_store: 1G }")
        broker.kill()
        broker.start()
        sent = lab.finish_simulator(simulator)
        report, errors = station.stop()
        self.assertIn("its disk is full, or the space it may use", errors)
        self.expect_stream(sent, report, self.rows(self.batches()))

        # Large batches are refused for a time; no small one overtakes them. Then the stream is deleted.
        client = Client()
        self.addCleanup(client.close)
        client.api("STREAM.UPDATE.CMP", name="CMP", subjects=["cmp.>"], max_msg_size=6000)
        station = self.station(FRONT, "--stream-batch", "16KiB", "--stream-wait", lab.PATIENCE)
        lab.simulate(CAN, "--rate", RATE, "--duration", 1)
        lab.simulate(CAN, "--rate", 10, "--duration", 2)
        client.api("STREAM.UPDATE.CMP", name="CMP", subjects=["cmp.>"], max_msg_size=-1)
        lab.wait_until(lambda: self.batches()[-1][1]["Cmp-Session"] != report["stream"]["session"], "it goes on")
        self.rows(self.batches())
        client.api("STREAM.DELETE.CMP")
        lab.simulate(CAN, "--rate", RATE, "--duration", 1)
        report, errors = station.stop()
        waits = [line for line in errors.splitlines() if line.startswith("the stream waits")]
        self.assertEqual(sum("message size exceeds maximum allowed" in line for line in waits), 1, errors)
        station = self.station(FRONT, "--stream-wait", lab.PATIENCE)
        lab.wait_until(self.batches, "the stream is made again")
        client.api("STREAM.UPDATE.CMP", name="CMP", subjects=["cmp.>"], no_ack=True)
        lab.simulate(CAN, "--rate", 10, "--duration", 1)
        last, told = station.stop()
        self.assertIn("takes batches and doesn't say that it keeps them", told)
        rows = self.rows([batch for batch in self.batches() if batch[1]["Cmp-Session"] == last["stream"]["session"]])
        self.assertEqual(len(rows), last["stream"]["acknowledged"])
        self.assertIn('stream "CMP" was deleted at the broker, and is made again', errors)
        self.assertEqual(report["stream"]["backlogMessages"], 0)
        self.assertGreater(len(self.batches()), 0)

        with_shim = late_by(3600)
        station = self.station(FRONT, "--stream-wait", lab.PATIENCE, env=with_shim)
        sent = lab.simulate(CAN, "--rate", 10, "--duration", 1)
        report, errors = station.stop()
        self.assertEqual(report["stream"]["acknowledged"], sum(traffic.sent_counts(sent).values()))
        self.assertRegex(errors, r"clock is 3[56]\d\d s behind the broker's")

        # A full batch has come to it, so how slow a link may be isn't waited for: few heartbeats are.
        client.api("STREAM.UPDATE.CMP", name="CMP", subjects=["cmp.>"], no_ack=False)
        told, beats = self.path("told"), lambda: client.api("STREAM.INFO.KV_cmp-stations")["state"]["last_seq"]
        with told.open("w") as file:
            station = self.station(FRONT, "--stream-age", "5s", "--stream-wait", 0, stderr=file)
        lab.wait_until(lambda: "connected to" in told.read_text(), "it is connected")
        client.api("STREAM.UPDATE.CMP", name="CMP", subjects=["cmp.>"], no_ack=True)
        before = beats()
        lab.simulate(CAN, "--rate", RATE, "--duration", 5)
        lab.wait_until(lambda: "doesn't say that it keeps them" in told.read_text(), "it notices")
        self.assertLess(beats() - before, 11)
        station.stop_with_any_code()

    def test_a_name_is_one_station_s(self):
        station = self.station(FRONT)
        code, _, errors = lab.call([lab.STATION, "run", "--module", CAN[0], "--stream", URL, "--station", "bench 1",
                                    "--spool", self.spool])
        self.assertEqual(code, 1)
        self.assertIn("another station of this name", errors)
        station.stop()
        # The owner of the name ended: no wait. What is a little comes soon.
        station = self.station(FRONT)
        lab.simulate(CAN, "--rate", 10, "--duration", 0.5)
        lab.wait_until(self.batches, "they are in the stream while it measures")
        client = Client()
        self.addCleanup(client.close)
        key = "$KV.cmp-stations.bench=201"
        own = lambda: json.loads(base64.b64decode(client.api(
            "STREAM.MSG.GET.KV_cmp-stations", last_by_subj=key)["message"]["data"]))
        lab.wait_until(lambda: "backlog_bytes" in own(), "its heart beats")
        self.assertEqual((own()["station"], own()["ended"]), ("bench 1", False))
        station.stop()
        self.assertEqual(own()["ended"], True)
        # Another machine has the name.
        there = json.dumps({"owner": "elsewhere", "host": "far"})
        client.put_heartbeat("bench=201", there)
        station = self.station(FRONT, "--stream-wait", 0)
        simulator = lab.start_simulator(CAN, "--rate", RATE, "--duration", 4)
        for away in (0, 6):  # for longer than the other may be silent
            if away:
                time.sleep(2.5)  # until its latest sign is known
                self.broker.kill()
                time.sleep(away)
                self.broker.start()
                time.sleep(3)  # until the other one has its broker again
                client = Client()
                self.addCleanup(client.close)
            for _ in range(16):
                client.put_heartbeat("bench=201", there)
                time.sleep(0.25)
        lab.finish_simulator(simulator)
        report, errors = station.stop(code=1)
        self.assertIn('another station is called "bench 1" and runs on far', errors)
        self.assertEqual(own()["owner"], "elsewhere")
        self.assertGreater(report["stream"]["backlogMessages"], 0)
        # It is silent from now on.
        report, errors = self.station(FRONT, "--stream-wait", lab.PATIENCE).stop()
        self.assertEqual(report["stream"]["backlogMessages"], 0)
        self.assertGreater(report["stream"]["acknowledged"], 0)

        # It sleeps, and another machine takes its name meanwhile.
        station = self.station(FRONT)
        lab.wait_until(lambda: not own().get("ended", True), "its heart beats again")
        station.process.send_signal(signal.SIGSTOP)
        for turn in range(40):
            client.put_heartbeat("bench=201", there)
            time.sleep(0.25)
            if turn == 12:
                station.process.send_signal(signal.SIGCONT)
        _, errors = station.stop(code=1)
        self.assertIn("another station has taken the name of this one", errors)
        self.assertIn('another station is called "bench 1" and runs on far', errors)
        self.assertEqual(own()["owner"], "elsewhere")

    def test_what_another_program_publishes_under_the_name_is_not_believed(self):
        with contextlib.closing(Client()) as client:
            client.make_stream(duplicate_window=3 * 10**9)
            station = self.station(FRONT, "--stream-wait", lab.PATIENCE)
            simulator = lab.start_simulator(CAN, "--rate", RATE, "--duration", 6)
            lab.wait_until(self.batches, "it streams")
            station.process.send_signal(signal.SIGSTOP)
            subject, headers, payload = self.batches()[-1]
            session, number = headers["Cmp-Session"], int(headers["Cmp-Batch"])
            for identifier in (f"{session}/{subject}/{number + 2}", "another"):
                client.ask(subject, payload, {**headers, "Nats-Msg-Id": identifier, "Cmp-Batch": 10**6})
            station.process.send_signal(signal.SIGCONT)
        sent = lab.finish_simulator(simulator)
        report, errors = station.stop()
        self.assertIn("another program publishes under this name", errors)
        self.expect_stream(sent, report, self.rows([batch for batch in self.batches()
                                                    if batch[1]["Cmp-Batch"] != str(10**6)]))

    def certificate(self, name, place="IP:127.0.0.1", age=0):
        """One for that place, made `age` days ago for two days, and its key."""
        files = self.path(f"{name}.pem"), self.path(f"{name}.key")
        code, _, errors = lab.call(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-out", files[0], "-keyout",
                                    files[1], "-days", "2", "-subj", "/CN=test", "-addext", f"subjectAltName={place}"],
                                   env=late_by(age * 86400))
        self.assertEqual(code, 0, errors)
        return files

    def test_who_is_let_in(self):
        self.broker.kill()
        options = self.path("options.json")
        wrong = self.path("wrong.json")
        options.write_text('{"user": "u", "password": "right"}')
        wrong.write_text('{"user": "u", "password": "wrong"}')
        for file in (options, wrong):
            file.chmod(0o600)
        good, expired, other = (self.certificate("good"), self.certificate("expired", age=10),
                                self.certificate("other", "DNS:elsewhere"))
        tls = URL.replace("nats:", "tls:")
        cases = [  # the broker's certificate, the station's options, what it says if it isn't let in
            (None, (URL, "--nats-options", wrong), "refuses this user"),
            (None, (URL,), "refuses this user"),
            (None, (URL, "--nats-options", options), None),
            (good, (URL, "--nats-options", options), "certificate"),
            (good, (tls, "--nats-options", options), "certificate"),
            (good, (tls, "--nats-options", options, "--nats-ca", good[0]), None),
            (expired, (tls, "--nats-options", options, "--nats-ca", expired[0]), "expired"),
            (expired, (tls, "--nats-options", options, "--nats-insecure"), None),
            (other, (tls, "--nats-options", options, "--nats-ca", other[0]), "(?i)mismatch|certificate"),
        ]
        for number, (certificate, (url, *station_options), says) in enumerate(cases):
            with self.subTest(number):
                secure = ["--tls", "--tlscert", certificate[0], "--tlskey", certificate[1]] if certificate else []
                broker = Broker(self.path(f"broker{number}"), "--user", "u", "--pass", "right", *secure)
                station = self.station(FRONT, *station_options, "--stream-wait", 4, url=url)
                lab.simulate(CAN, "--rate", 100, "--duration", 0.3)
                report, errors = station.stop()
                broker.kill()
                self.assertEqual(report["stream"]["connected"], says is None, errors)
                if says:
                    self.assertRegex(report["stream"]["failure"], says)
                self.assertNotIn("wrong", errors.replace("wrong.json", ""))
        for refused, text in [("nats://u:secret@127.0.0.1", "--nats-options"), ("http://127.0.0.1", "nats://HOST:4222"),
                              ("nats://127.0.0.1:0", "no HOST")]:
            _, errors = self.expect(2, "run", "--module", CAN[0], "--stream", refused)
            self.assertIn(text, errors)
            self.assertNotIn("secret", errors)
        options.chmod(0o644)
        _, errors = self.expect(2, "run", "--module", CAN[0], "--stream", URL, "--nats-options", options)
        self.assertIn("chmod 600", errors)

    def test_token_and_certificate_of_a_station_let_it_in(self):
        self.broker.kill()
        good, own, token = self.certificate("good"), self.certificate("own"), self.path("token.json")
        token.write_text('{"token": "t0ken"}')
        token.chmod(0o600)
        tls = URL.replace("nats:", "tls:")
        secure = ["--tls", "--tlscert", good[0], "--tlskey", good[1], "--tlsverify", "--tlscacert", own[0]]
        for number, (broker_options, url, options, says) in enumerate([
                (["--auth", "t0ken"], URL, ["--nats-options", token], None),
                (["--auth", "other"], URL, ["--nats-options", token], "refuses this user"),
                (secure, tls, ["--nats-ca", good[0], "--nats-cert", own[0], "--nats-key", own[1]], None),
                (secure, tls, ["--nats-ca", good[0]], "may want another certificate"),
                (secure, tls, ["--nats-ca", good[0], "--nats-cert", good[0], "--nats-key", good[1]], "may want another certificate")]):
            with self.subTest(number):
                broker = Broker(self.path(f"broker{number}"), *broker_options)
                station = self.station(FRONT, *options, "--stream-wait", 4, url=url)
                lab.simulate(CAN, "--rate", 100, "--duration", 0.3)
                report, errors = station.stop()
                broker.kill()
                self.assertEqual(report["stream"]["connected"], says is None, errors)
                self.assertRegex(report["stream"].get("failure", ""), says or "^$")
                self.assertNotIn("t0ken", errors)
        own[1].chmod(0o640)
        _, errors = self.expect(2, "run", "--module", CAN[0], "--stream", tls, "--nats-cert", own[0], "--nats-key", own[1])
        self.assertIn("chmod 600", errors)
        _, errors = self.expect(2, "run", "--module", CAN[0], "--stream", URL, "--spool-limit", "1MiB")
        self.assertIn("Raise it to 4194304 bytes", errors)

    def test_the_rights_that_the_docs_name_are_enough_and_no_more(self):
        self.broker.kill()
        text = (Path(__file__).parents[2] / "docs" / "fleet.md").read_text()
        rights = self.path("rights.conf")
        rights.write_text(re.search(r"^authorization .*?^jetstream .*?$", text, re.DOTALL | re.MULTILINE)[0])
        broker = Broker(self.path("guarded"), "-c", rights)
        self.addCleanup(broker.kill)
        logins = {}
        for user, password in re.findall(r'user: "(.*?)", password: "(.*?)"', text):
            logins[user] = self.path(f"{user}.json")
            logins[user].write_text(json.dumps({"user": user, "password": password}))
            logins[user].chmod(0o600)
        as_station = ["--nats-options", logins["bench-7"]]
        for _ in range(2):  # the stream is made, and there
            station = self.station(FRONT, *as_station, "--stream-wait", lab.PATIENCE, name="bench-7")
            sent = lab.simulate(CAN, "--rate", 100, "--duration", 0.5)
            report, errors = station.stop()
            self.assertEqual((report["stream"]["acknowledged"], errors), (sum(traffic.sent_counts(sent).values()), ""))
        output, _ = self.expect(0, "collect", URL, "--out", self.path("out"), "--json", "--nats-options", logins["collector"])
        self.assertEqual([session["finished"] for session in json.loads(output)["sessions"]], [True, True])
        self.assertIn("bench-7", self.expect(0, "fleet", "status", URL, "--nats-options", logins["collector"])[0])
        self.spool = self.path("other")
        station = self.station(FRONT, *as_station, "--stream-wait", 3, name="bench-8")
        lab.simulate(CAN, "--rate", 100, "--duration", 0.5)
        report, _ = station.stop()
        self.assertEqual((report["stream"]["acknowledged"], report["stream"]["connected"]), (0, False))


if __name__ == "__main__":
    main()
