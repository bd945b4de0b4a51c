#!/usr/bin/env python3
"""Dictation end to end on a full X11 desktop, through the real program.

Starts, and stops again, everything it needs: Xvfb, a window manager (openbox), a private
D-Bus session with the accessibility bus and a status-notifier panel (tray_host.py), a
clipboard manager that keeps the clipboard only when its owner hands it over
(clipboard_keeper.py), a PulseAudio server whose default source is a pipe the test plays WAV
audio into (reached by PortAudio through ALSA's pulse plugin), a GTK window with a plain and a
password entry, a stock xterm whose program records the bytes it receives, and the program
with HOME in a temporary folder and no stored CPU benchmark. Then it holds the hotkey with
xdotool, plays audio, releases, and checks what reached the window, the terminal and the
clipboard, clicks where the pill shows, reads the tray item and its menu, and quits through
that menu. Any service that does not come up fails the test at once with its name; nothing
waits without a limit. Prints 'N passed, N failed' at the end.

--scenarios picks what runs: "desktop" (the default: everything but the terminal), "terminal"
(dictating into xterm), or "all"."""
import argparse
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
TRANSCRIPT = "um send it on tuesday no wednesday at 330 period"
EXPECTED = "Send it on Wednesday at 3:30."
ARABIC = "مرحبا بالعالم"


class SetupError(Exception):
    pass


def wait_for(what, check, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise SetupError(f"{what} did not happen within {timeout} s")


def need(program):
    path = shutil.which(program) or (program if os.path.isabs(program) and os.access(program, os.X_OK) else None)
    if not path:
        raise SetupError(f"{program} is not installed (run scripts/setup)")
    return path


class Desktop:
    """The services of one run, stopped in reverse order whatever happens."""

    def __init__(self, root):
        self.root = root
        self.procs = []
        self.env = dict(os.environ)
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "PULSE_SERVER",
                  "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            self.env.pop(k, None)
        self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["HOME"] = os.path.join(root, "home")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
        os.makedirs(self.env["HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def spawn(self, name, argv, **kw):
        log = open(os.path.join(self.root, name + ".log"), "wb")
        try:
            p = subprocess.Popen(argv, env=self.env, stdout=kw.pop("stdout", log), stderr=log,
                                 start_new_session=True, **kw)
        except OSError as e:
            raise SetupError(f"{name} could not start: {e}")
        self.procs.append((name, p))
        return p

    def alive(self, name, p):
        if p.poll() is not None:
            tail = open(os.path.join(self.root, name + ".log"), "rb").read()[-2000:].decode(errors="replace")
            raise SetupError(f"{name} exited with {p.returncode}:\n{tail}")

    def stop(self):
        if getattr(self, "xconn", None):
            try:
                self.xconn.close()
            except Exception:  # the display may be gone already
                pass
            self.xconn = None
        if getattr(self, "feeder", None):
            self.stopping.set()
            self.feeder.join(5)
            os.close(self.mic_fd)
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait(5)
        self.procs.clear()

    def start_x(self):
        r, w = os.pipe()
        p = self.spawn("xvfb", [need("Xvfb"), "-displayfd", str(w), "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp"], pass_fds=(w,))
        os.close(w)
        deadline = time.monotonic() + 20
        number = b""
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            self.alive("xvfb", p)
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise SetupError("Xvfb did not report its display")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_dbus(self):
        address = "unix:path=" + os.path.join(self.root, "bus")
        p = self.spawn("dbus", [need("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--address=" + address])
        wait_for("the D-Bus session", lambda: (self.alive("dbus", p), os.path.exists(address[10:]))[1], 10)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        launcher = next((c for c in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
                         if os.access(c, os.X_OK)), None)
        if not launcher:
            raise SetupError("at-spi-bus-launcher is not installed (at-spi2-core; run scripts/setup)")
        a11y = self.spawn("a11y", [launcher, "--launch-immediately"])

        def answered():
            self.alive("a11y", a11y)
            out = subprocess.run([need("dbus-send"), "--session", "--print-reply", "--dest=org.a11y.Bus",
                                  "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                                 capture_output=True, timeout=5)
            return out.returncode == 0
        wait_for("the accessibility bus", answered, 15)

    def start_audio(self):
        pulse = os.path.join(self.root, "pulse")
        os.makedirs(pulse)
        self.fifo = os.path.join(self.root, "mic.fifo")
        config = os.path.join(self.root, "default.pa")
        with open(config, "w") as f:
            f.write(f"load-module module-native-protocol-unix socket={pulse}/native auth-anonymous=1\n"
                    "load-module module-null-sink sink_name=speakers\n"
                    f"load-module module-pipe-source source_name=mic file={self.fifo} format=s16le rate=16000 channels=1\n"
                    "set-default-source mic\nset-default-sink speakers\n")
        self.env["PULSE_RUNTIME_PATH"] = pulse
        self.env["PULSE_SERVER"] = f"unix:{pulse}/native"
        p = self.spawn("pulseaudio", [need("pulseaudio"), "-n", "-F", config, "--daemonize=no",
                                      "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                                      "--disable-shm=yes", "--log-target=stderr"])

        def ready():
            self.alive("pulseaudio", p)
            return subprocess.run([need("pactl"), "info"], env=self.env, capture_output=True, timeout=5).returncode == 0
        wait_for("the PulseAudio server", ready, 15)
        with open(os.path.join(self.env["HOME"], ".asoundrc"), "w") as f:
            f.write("pcm.!default { type pulse }\nctl.!default { type pulse }\n")

    def x(self):
        """A connection to the test's display through python3-xlib."""
        try:
            from Xlib import display
        except ImportError:
            raise SetupError("python3-xlib is not installed (run scripts/setup)")
        if not getattr(self, "xconn", None):
            self.xconn = display.Display(self.env["DISPLAY"])
        return self.xconn

    def start_wm(self):
        """openbox with no key or mouse bindings of its own, so that it takes none of the test's, and
        no focus for a new window: the test gives the focus as a user does, through the manager."""
        config = os.path.join(self.root, "openbox.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    "<focus><focusNew>no</focusNew><followMouse>no</followMouse></focus>"
                    "<desktops><number>1</number></desktops><keyboard/><mouse/></openbox_config>\n")
        p = self.spawn("openbox", [need("openbox"), "--sm-disable", "--config-file", config])
        root = self.x().screen().root
        check = self.x().intern_atom("_NET_SUPPORTING_WM_CHECK")
        wait_for("the window manager", lambda: (self.alive("openbox", p), root.get_full_property(check, 0))[1], 15)

    def active_window(self):
        prop = self.x().screen().root.get_full_property(self.x().intern_atom("_NET_ACTIVE_WINDOW"), 0)
        return prop.value[0] if prop and len(prop.value) else 0

    def activate(self, xid):
        """Focus as a user's click on the task bar does: through the window manager."""
        subprocess.run([need("xdotool"), "windowactivate", "--sync", str(xid)], env=self.env, check=True, timeout=10)
        wait_for(f"window {xid} to be active", lambda: self.active_window() == xid, 5)

    def overlay_at_bottom(self):
        """The geometry of a shown override-redirect window above the screen's bottom centre."""
        from Xlib import X
        screen = self.x().screen()
        for w in reversed(screen.root.query_tree().children):
            a = w.get_attributes()
            if not a.override_redirect or a.map_state != X.IsViewable:
                continue
            g = w.get_geometry()
            if g.y > screen.height_in_pixels // 2 and g.x < screen.width_in_pixels // 2 < g.x + g.width:
                return g.x, g.y, g.width, g.height
        return None

    def start_keeper(self):
        self.keeper = self.spawn("keeper", [PYTHON, os.path.join(HERE, "clipboard_keeper.py")], stdout=subprocess.PIPE)
        import select
        ready, _, _ = select.select([self.keeper.stdout], [], [], 15)
        line = self.keeper.stdout.readline().decode().strip() if ready else ""
        if line != "ready":
            self.alive("keeper", self.keeper)
            raise SetupError(f"the clipboard manager did not come up ({line!r})")

    def start_xterm(self):
        """A stock xterm running byte_recorder.py; its window id once the recorder listens."""
        self.received = os.path.join(self.root, "xterm-received")
        p = self.spawn("xterm", [need("xterm"), "-geometry", "80x10+0+0", "-e", PYTHON,
                                 os.path.join(HERE, "byte_recorder.py"), self.received])
        wait_for("the terminal's program", lambda: (self.alive("xterm", p), os.path.exists(self.received + ".ready"))[1], 15)
        clients = self.x().intern_atom("_NET_CLIENT_LIST")

        def xterm_window():
            prop = self.x().screen().root.get_full_property(clients, 0)
            for xid in (prop.value if prop else []):
                cls = self.x().create_resource_object("window", xid).get_wm_class()
                if cls and cls[1] == "XTerm":
                    return xid
            return None
        return wait_for("the xterm window", xterm_window, 10)

    def start_microphone(self):
        """A microphone that never stops: silence, or what `play` queues, at real-time pace.
        (The pipe source gives no samples while nothing writes, and a capture stream that
        gets none cannot even be paused.)"""
        import threading
        self.queue = bytearray()
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        fd = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
        os.set_blocking(fd, True)
        self.mic_fd = fd

        def feed():
            chunk = 320 * 2  # 20 ms of 16 kHz mono PCM16
            next_at = time.monotonic()
            while not self.stopping.is_set():
                with self.lock:
                    data = bytes(self.queue[:chunk])
                    del self.queue[:chunk]
                data += bytes(chunk - len(data))
                try:
                    os.write(fd, data)
                except OSError:
                    return
                next_at += 0.02
                time.sleep(max(0.0, next_at - time.monotonic()))
        self.feeder = threading.Thread(target=feed, daemon=True)
        self.feeder.start()

    def play(self, frames):
        """Queues 16 kHz mono PCM16 into the microphone and returns once it has been sent."""
        with self.lock:
            self.queue += frames
        # Nothing reads the source while nothing records (a refused press): then the rest is dropped.
        deadline = time.monotonic() + len(frames) / 32000 + 5
        while self.queue and time.monotonic() < deadline:
            time.sleep(0.1)
        with self.lock:
            self.queue.clear()

# Debian's interpreter, the one its GTK and X bindings (python3-gi, python3-xlib) belong to.
PYTHON = "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable


class Helper:
    """One of the test's own programs, asked one line at a time, answering one JSON line."""

    def __init__(self, desktop, name, script, what):
        self.name, self.what, self.desktop = name, what, desktop
        self.p = desktop.spawn(name, [PYTHON, os.path.join(HERE, script)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        if self.read(20) != "ready":
            raise SetupError(f"{what} did not come up")

    def read(self, timeout=10):
        import select
        ready, _, _ = select.select([self.p.stdout], [], [], timeout)
        if not ready:
            self.desktop.alive(self.name, self.p)
            raise SetupError(f"{self.what} did not answer")
        line = self.p.stdout.readline()
        if not line:
            self.desktop.alive(self.name, self.p)
            raise SetupError(f"{self.what} closed")
        return json.loads(line)

    def ask(self, *words):
        self.p.stdin.write((" ".join(words) + "\n").encode())
        self.p.stdin.flush()
        return self.read()


class Window(Helper):
    def __init__(self, desktop):
        super().__init__(desktop, "window", "test_window.py", "the test window")
        self.xid = self.ask("xid")


class TrayHost(Helper):
    def __init__(self, desktop):
        super().__init__(desktop, "tray", "tray_host.py", "the status-notifier panel")


def wav_frames(path):
    with wave.open(path) as w:
        assert w.getframerate() == 16000 and w.getnchannels() == 1 and w.getsampwidth() == 2, path
        return w.readframes(w.getnframes())


def quiet_frames(seconds):
    rng = random.Random(7)
    return b"".join(struct.pack("<h", rng.randint(-3, 3)) for _ in range(int(16000 * seconds)))


class Run:
    """One start of the program on the desktop; without a model it waits for one."""

    def __init__(self, args, desktop, window, with_model=True):
        self.d, self.w = desktop, window
        self.script = os.path.join(desktop.root, "script")
        os.makedirs(self.script, exist_ok=True)
        # Where the desktop keeps application data (XDG_DATA_HOME is unset above).
        self.data = os.path.join(desktop.env["HOME"], ".local", "share", "Orvane")
        os.makedirs(self.data, exist_ok=True)
        model = os.path.join(args.data, "models", "for-tests-ggml-tiny.bin")
        if not os.path.exists(model):
            raise SetupError(f"the test speech model is missing: {model}")
        self.args = args
        self.name = "orvane" if with_model else "orvane-waiting"
        self.ready = "event tap live" if with_model else "models: no speech model under"
        self.config = {"primary_language": "English", "secondary_language": "Arabic",
                       "first_run_done": True, "restore_delay_ms": 500, "hotkey": {"vk": 162, "vk2": 91, "toggle": False}}
        if with_model:
            self.config["model"] = model
        # No "cpu_benchmark_ms": the first start with a model is the first on this machine.
        self.set_transcript(TRANSCRIPT)
        desktop.env["ORVANE_TEST_SCRIPT"] = self.script
        self.start_app()

    def start_app(self):
        # A restart keeps what the program stored (its benchmark among them) under the test's own keys.
        path = os.path.join(self.data, "settings.json")
        stored = self.settings() if os.path.exists(path) else {}
        stored.update(self.config)
        with open(path, "w") as f:
            json.dump(stored, f, indent=2)
        before = len(self.log())
        self.app = self.d.spawn(self.name, [self.args.app])
        wait_for("the program's start", lambda: (self.d.alive(self.name, self.app), self.ready in self.log()[before:])[1],
                 int(os.environ.get("E2E_WAIT", "120")))

    def stop_app(self):
        if self.app.poll() is not None:
            return
        os.killpg(self.app.pid, signal.SIGTERM)
        try:
            self.app.wait(20)
        except subprocess.TimeoutExpired:
            os.killpg(self.app.pid, signal.SIGKILL)
            self.app.wait(5)

    def focus(self, entry):
        self.d.activate(self.w.xid)
        self.w.ask("focus", entry)

    def settings(self):
        with open(os.path.join(self.data, "settings.json"), encoding="utf-8") as f:
            return json.load(f)

    def log(self):
        try:
            return open(os.path.join(self.data, "logs", "orvane.log"), encoding="utf-8", errors="replace").read()
        except OSError:
            return ""

    def set_transcript(self, text):
        with open(os.path.join(self.script, "transcript"), "w", encoding="utf-8") as f:
            f.write(text)

    def languages(self):
        try:
            return open(os.path.join(self.script, "languages")).read().split()
        except OSError:
            return []

    def xdotool(self, *argv):
        subprocess.run([need("xdotool"), *argv], env=self.d.env, check=True, timeout=10)

    def dictate(self, frames, shift=False, while_held=None):
        before = len(self.log())
        keys = (["Shift_L"] if shift else []) + ["Control_L", "Super_L"]
        self.xdotool("keydown", *keys)
        time.sleep(0.5)
        if while_held:
            while_held()
        if frames:
            self.d.play(frames)
        time.sleep(0.5)
        self.xdotool("keyup", *reversed(keys))
        # The release ends in one of these lines; then the clipboard has had its restore pause.
        done = ("inject", "pipeline:", "secure input")
        wait_for("the end of the dictation", lambda: any(m in self.log()[before:] for m in done) or None, 60)
        time.sleep(1.5)
        return self.log()[before:]


def form_fields(content_type, body):
    """The parts of a multipart/form-data body by field name."""
    from email import policy
    from email.parser import BytesParser
    message = BytesParser(policy=policy.HTTP).parsebytes(b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    return {part.get_param("name", header="content-disposition"): part.get_payload(decode=True)
            for part in message.iter_parts()}


class SpeechEndpoint:
    """A loopback transcription endpoint on a free port: records each request's form and key and
    answers `answer` (status, body). Stopped by `stop`."""

    def __init__(self):
        import http.server
        import threading
        self.requests = []
        self.answer = (200, json.dumps({"text": TRANSCRIPT}))
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                fields = form_fields(self.headers.get("Content-Type", ""), body)
                outer.requests.append({"path": self.path, "auth": self.headers.get("Authorization", ""), **fields})
                status, text = outer.answer
                data = text.encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}/v1"

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(5)


def endpoint_scenarios(run, w, results):
    """The program again, now with recognition on the user's own endpoint."""
    jfk = wav_frames(os.path.join(run.args_data, "audio", "jfk.wav"))
    server = SpeechEndpoint()
    run.set_transcript(TRANSCRIPT)  # what this device makes of it when the endpoint fails
    try:
        run.stop_app()
        with open(os.path.join(run.script, "speech-endpoint"), "w") as f:
            f.write(f"{server.base}\nwhisper-e2e\nsk-e2e-speech-key\n")
        run.config["byo"] = {"cleanup": False, "stt": True, "timeout_ms": 30000}
        run.start_app()

        w.ask("clear"); w.ask("focus", "plain")
        asked = len(run.languages())
        log = run.dictate(jfk)
        text = w.ask("text", "plain")
        check(results, "through the endpoint: hold, speak, release types its cleaned text", text == EXPECTED,
              f"entry {text!r}\n{log}")
        check(results, "the on-device recogniser was not asked", len(run.languages()) == asked,
              f"languages {run.languages()}")
        got = server.requests[-1] if server.requests else {}
        wav_ok = got.get("file", b"")[:4] == b"RIFF" and len(got.get("file", b"")) > 44
        check(results, "the endpoint got the recording, the form and the key",
              got.get("path") == "/v1/audio/transcriptions" and wav_ok and got.get("model") == b"whisper-e2e"
              and got.get("language") == b"en" and got.get("response_format") == b"json"
              and got.get("temperature") == b"0" and got.get("auth") == "Bearer sk-e2e-speech-key",
              f"request {dict((k, v if k != 'file' else len(v)) for k, v in got.items())}")

        server.answer = (500, "{}")
        w.ask("clear"); w.ask("focus", "plain")
        log = run.dictate(jfk)
        text = w.ask("text", "plain")
        check(results, "a failing endpoint leaves the words to this device",
              text.strip() == EXPECTED and len(run.languages()) == asked + 1 and "stt: endpoint failed" in log,
              f"entry {text!r}\n{log}")
        check(results, "the key never reaches the log", "sk-e2e-speech-key" not in run.log())
    finally:
        server.stop()


def check(results, name, ok, detail=""):
    results.append(ok)
    print(f"{'PASS' if ok else 'FAIL'}: {name}" + ("" if ok else f"\n    {detail}"), flush=True)


def scenarios(run, w, results):
    jfk = wav_frames(os.path.join(run.args_data, "audio", "jfk.wav"))

    w.ask("clear"); w.ask("setclip", "what the user copied"); run.focus("plain")
    log = run.dictate(jfk)
    text = w.ask("text", "plain")
    check(results, "hold, speak, release types the cleaned text", text == EXPECTED, f"entry {text!r}\n{log}")
    check(results, "the voice detector found the speech", "vad=speech" in log, log)
    clip = w.ask("clip")
    check(results, "the clipboard holds what it held before", clip == "what the user copied", f"clipboard {clip!r}")

    w.ask("clear"); run.focus("plain")
    run.set_transcript(ARABIC)
    log = run.dictate(jfk, shift=True)
    pasted = w.ask("text", "plain")
    langs = run.languages()
    check(results, "Shift asks the engine for the secondary language", langs[-1:] == ["ar"], f"languages {langs}\n{log}")
    check(results, "the secondary-language text is pasted", ARABIC in pasted.replace("\u2068", "").replace("\u2069", ""),
          f"entry {pasted!r}")

    w.ask("clear"); run.focus("plain")
    asked = len(run.languages())
    log = run.dictate(quiet_frames(3))
    text = w.ask("text", "plain")
    check(results, "silence types nothing", text == "", f"entry {text!r}")
    check(results, "silence ends in the no-speech path without recognition",
          "pipeline:" in log and len(run.languages()) == asked and "vad=speech" not in log, log)

    w.ask("clear"); w.ask("setclip", "kept secret"); run.focus("password")
    log = run.dictate(jfk)
    text = w.ask("text", "password")
    check(results, "a focused password field refuses the press", "secure input is on" in log, log)
    check(results, "the password field stays empty", text == "", f"entry {text!r}")
    clip = w.ask("clip")
    check(results, "the clipboard is untouched by the refusal", clip == "kept secret", f"clipboard {clip!r}")

    w.ask("clear"); run.focus("plain")
    open(os.path.join(run.script, "refuse-paste"), "w").close()
    log = run.dictate(jfk, shift=True)
    os.remove(os.path.join(run.script, "refuse-paste"))
    typed = w.ask("text", "plain")
    # A dictation right after another into the same field starts with a joining space.
    check(results, "text outside the keyboard map arrives intact by typing",
          typed.strip() == pasted.strip() and ARABIC in typed and "via Type" in log,
          f"typed {typed!r}, pasted before {pasted!r}\n{log}")


def first_start(run, results):
    log = run.log()
    runs = [f"cpu benchmark run {n} took" in log for n in (1, 2, 3)]
    check(results, "the first start logs each benchmark run and their total",
          all(runs) and "cpu benchmark of 3 runs took" in log, log)
    check(results, "the first start stores the benchmark", "cpu_benchmark_ms" in run.settings(), str(run.settings()))
    try:
        with open(f"/proc/{run.app.pid}/environ", "rb") as f:
            env = f.read().split(b"\0")
    except OSError as e:
        env = [str(e).encode()]
    check(results, "recognition's idle workers wait passively", b"OMP_WAIT_POLICY=passive" in env,
          str([v for v in env if v.startswith(b"OMP")]))


def window_manager(run, w, results):
    run.focus("plain")
    check(results, "the window manager names the focused window", run.d.active_window() == w.xid,
          f"active {run.d.active_window()}, window {w.xid}")


def pill_click(run, w, results):
    jfk = wav_frames(os.path.join(run.args_data, "audio", "jfk.wav"))
    run.set_transcript(TRANSCRIPT)
    w.ask("clear"); run.focus("plain")
    seen = {}

    def click_the_pill():
        seen["pill"] = wait_for("the pill", run.d.overlay_at_bottom, 5)
        x, y, width, height = seen["pill"]
        seen["before"] = w.ask("clicks")
        run.xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        time.sleep(0.3)
        seen["after"] = w.ask("clicks")
    log = run.dictate(jfk, while_held=click_the_pill)
    check(results, "a click on the pill reaches the window below", seen.get("after", 0) > seen.get("before", 0),
          f"pill {seen.get('pill')}, clicks {seen.get('before')} -> {seen.get('after')}")
    text = w.ask("text", "plain")
    # Right after another dictation into the same field it starts with a joining space.
    check(results, "the dictation under the click still lands", text.strip() == EXPECTED, f"entry {text!r}\n{log}")


def tray(run, host, results):
    items = host.ask("items")
    check(results, "the tray item registers with the panel", len(items) == 1, f"items {items}")
    title = "Orvane. Hotkey: English, Shift: Arabic"
    item = {}

    def titled():
        item.update(host.ask("item"))
        return item.get("Title") == title
    try:
        wait_for("the tray title", titled, 10)  # the live hotkey retitles it from the main loop
    except SetupError:
        pass
    check(results, "the tray title says what the hotkey does",
          item.get("Title") == title and item.get("Status") == "Active", f"item {item}")
    menu = host.ask("menu")
    check(results, "the tray menu holds its entries",
          isinstance(menu, list) and "Open Orvane" in menu and "Quit Orvane" in menu, f"menu {menu}")


def quit_from_tray(run, host):
    """Quit in the tray menu; the program's exit status, or None when it did not end that way
    (then it is stopped, so that the next start is not a second copy)."""
    code = None
    if host.ask("click", "Quit Orvane") is True:
        try:
            code = run.app.wait(30)
        except subprocess.TimeoutExpired:
            pass
    if code is None and run.app.poll() is None:
        os.killpg(run.app.pid, signal.SIGTERM)
        try:
            run.app.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(run.app.pid, signal.SIGKILL)
            run.app.wait(5)
    return code


def waiting_for_a_model(run, host, results):
    check(results, "with no model, the log says so", "no speech model under" in run.log(), run.log())
    title = "Orvane. No speech model is installed yet: open Orvane and download one under Models"
    item = {}

    def titled():
        item.update(host.ask("item"))
        return item.get("Title") == title
    try:
        wait_for("the tray title", titled, 10)
    except SetupError:
        pass
    check(results, "with no model, the tray title says how to get one", item.get("Title") == title, f"item {item}")
    run.xdotool("keydown", "Control_L", "Super_L")
    try:
        pill = wait_for("the pill", run.d.overlay_at_bottom, 5)
    except SetupError:
        pill = None
    run.xdotool("keyup", "Super_L", "Control_L")
    check(results, "with no model, a press is answered on the pill", pill is not None, run.log())
    code = quit_from_tray(run, host)
    check(results, "Quit in the tray menu ends the waiting program", code == 0, f"exit {code}")


def quit_keeps_clipboard(run, w, host, results):
    jfk = wav_frames(os.path.join(run.args_data, "audio", "jfk.wav"))
    w.ask("clear"); w.ask("setclip", "copied before quitting"); run.focus("plain")
    run.dictate(jfk)
    clip = w.ask("clip")
    check(results, "the clipboard holds the user's copy again", clip == "copied before quitting", f"clipboard {clip!r}")
    code = quit_from_tray(run, host)
    check(results, "Quit in the tray menu ends the program", code == 0, f"exit {code}")
    clip = w.ask("clip")
    check(results, "what the user had copied outlives the program", clip == "copied before quitting",
          f"clipboard {clip!r}")


def terminal(run, results):
    jfk = wav_frames(os.path.join(run.args_data, "audio", "jfk.wav"))
    run.set_transcript(TRANSCRIPT)
    xid = run.d.start_xterm()
    run.d.activate(xid)
    log = run.dictate(jfk)
    time.sleep(0.5)
    with open(run.d.received, "rb") as f:
        got = f.read()
    check(results, "xterm's program receives the dictated text", EXPECTED.encode() in got and b"\x16" not in got,
          f"received {got!r}\n{log}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--scenarios", choices=("desktop", "terminal", "all"), default="desktop")
    args = ap.parse_args()
    root = tempfile.mkdtemp(prefix="orvane-e2e-")
    desktop = Desktop(root)
    results = []
    try:
        desktop.start_x()
        desktop.start_wm()
        desktop.start_dbus()
        host = TrayHost(desktop)
        desktop.start_keeper()
        desktop.start_audio()
        desktop.start_microphone()
        window = Window(desktop)
        if args.scenarios in ("desktop", "all"):
            waiting_for_a_model(Run(args, desktop, window, with_model=False), host, results)
        run = Run(args, desktop, window)
        run.args_data = args.data
        if args.scenarios in ("desktop", "all"):
            first_start(run, results)
            window_manager(run, window, results)
            tray(run, host, results)
            scenarios(run, window, results)
            pill_click(run, window, results)
        if args.scenarios in ("terminal", "all"):
            terminal(run, results)
        if args.scenarios in ("desktop", "all"):
            quit_keeps_clipboard(run, window, host, results)
            endpoint_scenarios(run, window, results)
    except SetupError as e:
        print(f"FAIL: setup: {e}", flush=True)
        results.append(False)
    finally:
        desktop.stop()
        if all(results) and results:
            shutil.rmtree(root, ignore_errors=True)
        else:
            print(f"logs kept in {root}", flush=True)
    passed = sum(1 for r in results if r)
    print(f"{passed} passed, {len(results) - passed} failed", flush=True)
    return 0 if results and all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
