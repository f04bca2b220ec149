"""Whom a broker with passwords, tokens, certificates and rights lets in, and what the station says otherwise."""

import json
import re
from pathlib import Path

import lab
import traffic
from case import CAN, FRONT, main
from nats_client import Broker
from stream_case import URL, StreamCase, late_by


class StreamAccess(StreamCase):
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
