"""The program against cirrulon-sim with all three password services on, their servers on a
loopback HTTP server, and a real gnome-keyring-daemon on a private session bus in each of the
states a user's keyring can be in. Each case runs with and without a password left in the
preferences file; the other way the password is in the keyring, where an earlier run moved it.

For every case: what the server received (never an empty password, never one that is not the
user's), which Secrets lines the log holds (the right cause, once each), how often the keyring
asked for an unlock, and what the preferences file keeps. Exits 77 (skipped) where
gnome-keyring-daemon, secret-tool or dbus-daemon is missing.

Usage: keyring_states.py [CASE-NAME...]"""

import base64
import concurrent.futures
import http.server
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "app"))
import app_process  # noqa: E402

SKIP = 77
KEYRING_PASSWORD = "login pass"
PROMPTER_SERVICE = "/usr/share/dbus-1/services/org.gnome.keyring.SystemPrompter.service"
SERVICES = {
    # node: (ID, path the server sees)
    "WeatherUnderground": ("KXX1", "/weatherstation/updateweatherstation.php"),
    "WeatherForYou": ("PWS1", "/pwsupdate/pwsupdate.php"),
    "Twitter": ("tweeter", "/statuses/update.xml"),
}

PREFERENCES = app_process.preferences("""<key>FirstRun</key><false/>
<key>RefreshRate</key><integer>15000</integer>
<key>Connection</key><dict><key>Baud</key><integer>115200</integer></dict>
<key>Export</key><dict>
<key>WebServicesRefreshRate</key><integer>15000</integer>
{services}
</dict>
""")
SERVICE = """<key>{node}</key><dict>
<key>Enabled</key><true/><key>ID</key><string>{id}</string>
<key>Password</key><string>{password}</string>
<key>Server</key><string>http://127.0.0.1:{port}</string>
</dict>"""

# The Secrets lines of the log, by cause.
NO_SERVICE = "no Secret Service answered; service passwords stay in the preferences file"
NO_SERVICE_NO_PASSWORD = "no Secret Service answered and the preferences file holds no"
UNANSWERED = "the keyring is locked and its unlock prompt was not answered"
REFUSED_UNLOCK = "the keyring is locked and its unlock was refused"
NO_ENTRY = "the keyring holds no password for the"
LOCKED_KEEPS = "the keyring is locked; the"
KEYRING_REFUSED = "the keyring refused the"
CAUSES = [NO_SERVICE, NO_SERVICE_NO_PASSWORD, UNANSWERED, REFUSED_UNLOCK, NO_ENTRY, LOCKED_KEEPS,
          KEYRING_REFUSED]


class Recorder(http.server.ThreadingHTTPServer):
    """The services' loopback server: keeps each request's service and password."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        self.requests = []  # (node, password or None)
        self.lock = threading.Lock()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def count(self, node):
        with self.lock:
            return sum(1 for n, _ in self.requests if n == node)


class Handler(http.server.BaseHTTPRequestHandler):
    def _handle(self):
        url = urllib.parse.urlsplit(self.path)
        node = next((n for n, (_, path) in SERVICES.items() if path == url.path), url.path)
        if node == "Twitter":
            auth = self.headers.get("Authorization")
            if not auth:
                # The status endpoint asks for credentials; the post's first request has none.
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="status"')
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            user, _, password = base64.b64decode(auth.split()[1]).decode().partition(":")
        else:
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            password = query.get("PASSWORD", [None])[0]
        with self.server.lock:
            self.server.requests.append((node, password))
        body = b"success\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = _handle
    do_POST = _handle

    def log_message(self, *args):
        pass


class Session:
    """A private session bus on which only what the case puts there answers: a Secret Service
    (gnome-keyring-daemon) or none, and an unlock prompter that fails (no display) or waits for
    an answer (a display nobody types on)."""

    def __init__(self, work, display):
        self.work = work
        self.home = os.path.join(work, "home")
        services = os.path.join(work, "services")
        os.makedirs(services)
        os.makedirs(os.path.join(self.home, "run"), mode=0o700)
        shutil.copy(PROMPTER_SERVICE, services)
        config = os.path.join(work, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//'
                    'EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">'
                    f"<busconfig><type>session</type><listen>unix:dir={work}</listen>"
                    f"<auth>EXTERNAL</auth><servicedir>{services}</servicedir>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>')
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(name, None)
        if display:
            self.env["DISPLAY"] = display
        self.env.update(HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_RUNTIME_DIR=os.path.join(self.home, "run"), NO_AT_BRIDGE="1")
        self.bus_log = open(os.path.join(work, "bus.log"), "w+")
        self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address=1",
                                     "--config-file=" + config], env=self.env,
                                    stdout=subprocess.PIPE, stderr=self.bus_log, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.keyring = None

    def start_keyring(self):
        self.keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, text=True)
        self.keyring.stdin.write(KEYRING_PASSWORD)
        self.keyring.stdin.close()
        if not wait_until(lambda: self.has_owner("org.freedesktop.secrets"), 10):
            raise RuntimeError("gnome-keyring-daemon did not take its name on the bus")

    def stop_keyring(self):
        self.keyring.terminate()
        self.keyring.wait(10)
        wait_until(lambda: not self.has_owner("org.freedesktop.secrets"), 10)

    def gdbus(self, dest, path, method, *args):
        return subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                               "--method", method, *args], env=self.env, capture_output=True,
                              text=True, timeout=30).stdout

    def has_owner(self, name):
        return "true" in self.gdbus("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner", name)

    def lock(self):
        self.gdbus("org.freedesktop.secrets", "/org/freedesktop/secrets",
                   "org.freedesktop.Secret.Service.Lock",
                   "['/org/freedesktop/secrets/collection/login']")

    def locked(self):
        return "true" in self.gdbus("org.freedesktop.secrets",
                                    "/org/freedesktop/secrets/collection/login",
                                    "org.freedesktop.DBus.Properties.Get",
                                    "org.freedesktop.Secret.Collection", "Locked")

    def secret_tool(self, *args, secret=None):
        return subprocess.run(["secret-tool", *args], env=self.env, input=secret,
                              capture_output=True, text=True, timeout=30)

    @staticmethod
    def attributes(node):
        return ["user", SERVICES[node][0], "server", "com.Pelorant.cirrulon/" + node, "type",
                "plaintext"]

    def store(self, node, secret):
        self.secret_tool("store", "--label=" + node, *self.attributes(node), secret=secret)

    def lookup(self, node):
        return self.secret_tool("lookup", *self.attributes(node)).stdout

    def prompts(self):
        """How often the bus started the unlock prompter for the keyring."""
        self.bus_log.flush()
        with open(self.bus_log.name) as f:
            return f.read().count("Activating service name='org.gnome.keyring.SystemPrompter'")

    def close(self):
        for process in (self.keyring, self.bus):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
        self.bus_log.close()


def start_display():
    """An X server of the case's own for the unlock prompter; its process and display name."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return xvfb, ":" + xvfb.stdout.readline().strip()


def answer_prompt(session, display):
    """Types the keyring's password into the unlock prompt, as its user does on coming back."""
    env = dict(session.env, DISPLAY=display)
    subprocess.run(["xdotool", "search", "--sync", "--name", "Unlock", "windowfocus", "--sync"],
                   env=env, capture_output=True, timeout=30)
    subprocess.run(["xdotool", "type", "--delay", "20", KEYRING_PASSWORD], env=env, timeout=30)
    subprocess.run(["xdotool", "key", "Return"], env=env, timeout=30)


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return condition()


# keyring: "unlocked", "unanswered" (locked, the prompt waits for a user), "unlocked-later" (as
# unanswered, and the user answers the prompt after its bound has passed), "refused" (locked, the
# prompt fails), "absent" (no Secret Service), "stopped" (unlocked, then the daemon ends mid-run).
# in_file: the passwords are left in the preferences file; otherwise an earlier run moved them
# into the keyring (or, without a Secret Service, the file holds empty keys). trace: every debug
# category on.
CASES = [
    # name, keyring, in_file, trace, sends, causes said once
    ("unlocked", "unlocked", False, True, True, []),
    ("unlocked-file", "unlocked", True, False, True, []),
    ("unanswered", "unanswered", False, False, False, [UNANSWERED]),
    ("unanswered-file", "unanswered", True, True, True, [LOCKED_KEEPS] * 3),
    ("unlocked-later", "unlocked-later", False, True, True, [UNANSWERED]),
    ("refused", "refused", False, True, False, [REFUSED_UNLOCK]),
    ("refused-file", "refused", True, False, True, [LOCKED_KEEPS] * 3),
    ("absent", "absent", False, False, False, [NO_SERVICE_NO_PASSWORD] * 3),
    ("absent-file", "absent", True, True, True, [NO_SERVICE]),
    ("stopped", "stopped", False, False, True, []),
    ("stopped-file", "stopped", True, True, True, []),
    # Default preferences: no service has a station ID. The keyring, locked with a prompter that
    # would show, is never asked anything (no call, no unlock prompt) over the whole run.
    ("no-ids", "unanswered", False, False, False, []),
]
# How long the no-ids case watches the bus (CIRRULON_NO_IDS_SECONDS): long enough for every
# service's upload period to pass several times.
NO_IDS_SECONDS = float(os.environ.get("CIRRULON_NO_IDS_SECONDS", "20"))


def run_case(case, bin_dir):
    name, keyring, in_file, trace, sends, causes = case
    has_ids = name != "no-ids"
    failures = []
    passwords = {node: f"{name} {node}&pw" for node in SERVICES}
    server = Recorder()
    work = tempfile.mkdtemp(prefix="cirrulon-keyring-")
    prompting = keyring in ("unanswered", "unlocked-later")
    xvfb, display = start_display() if prompting else (None, None)
    session = Session(work, display)
    app = sim = None
    try:
        if keyring != "absent":
            session.start_keyring()
            if not in_file:
                for node, secret in passwords.items():
                    session.store(node, secret)
            if prompting or keyring == "refused":
                session.lock()
                if not session.locked():
                    raise RuntimeError("the keyring did not lock")
        config = os.path.join(work, "config")
        os.mkdir(config)
        prefs_path = os.path.join(config, "com.Pelorant.cirrulon.plist")
        with open(prefs_path, "w") as f:
            f.write(PREFERENCES.format(services="\n".join(
                SERVICE.format(node=node, id=SERVICES[node][0] if has_ids else "",
                               port=server.server_address[1],
                               password=passwords[node] if in_file else "")
                for node in SERVICES)))
        link = os.path.join(work, "ttyCIRRULON")
        sim = app_process.start_sim(link)
        env = app_process.app_environment(config, link, tick_scale=10)
        env.update({k: session.env[k] for k in ("DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")})
        env.pop("DISPLAY", None)
        if not trace:
            env.pop("QT_LOGGING_RULES", None)
        # Everything on the bus, to show that no password crosses it in clear.
        monitor_log = open(os.path.join(work, "monitor.log"), "w+")
        monitor = subprocess.Popen(["dbus-monitor", "--address",
                                    session.env["DBUS_SESSION_BUS_ADDRESS"]],
                                   stdout=monitor_log, stderr=subprocess.DEVNULL)
        app = app_process.Program([os.path.join(bin_dir, "cirrulon")], env)

        def uploads(count, seconds):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                if all(server.count(node) >= count for node in SERVICES):
                    return True
                app.read_for(0.2)
            return False

        # The upload period is 1.5 s: ten periods show what a service does when its password is
        # known; an unanswered unlock prompt holds the first read for its 30 s bound.
        if sends and keyring != "unlocked-later" and not uploads(2, 30):
            failures.append(f"uploads per service {[server.count(n) for n in SERVICES]}")
        if not has_ids:
            app.read_for(NO_IDS_SECONDS)
        elif prompting:
            if not app.wait_for_line(causes[0], 60):
                failures.append(f"no line says {causes[0]!r}")
            app.read_for(4)
        elif not sends:
            # A service finds out about the keyring only when its first upload needs the password,
            # which a slow start (a sanitizer build on a busy machine) can put off by seconds.
            def said_all():
                return all(sum(cause in line for line in app.lines) >= causes.count(cause)
                           for cause in causes)
            deadline = time.monotonic() + 60
            while not said_all() and time.monotonic() < deadline:
                app.read_for(0.2)
            app.read_for(4)
        if keyring == "unlocked-later":
            answer_prompt(session, display)
            if not wait_until(lambda: not session.locked(), 20):
                failures.append("the prompt did not unlock the keyring")
            if not uploads(1, 20):
                failures.append("no upload after the unlock")
        if keyring == "stopped":
            session.stop_keyring()
            before = {node: server.count(node) for node in SERVICES}
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not all(
                    server.count(node) >= before[node] + 2 for node in SERVICES):
                app.read_for(0.2)
            if not all(server.count(node) >= before[node] + 2 for node in SERVICES):
                failures.append("uploads stopped with the keyring daemon")
        # The keyring library loads with the first password read or written, and only then: a
        # keyring that answered loads it, one that no service needs does not. So does the HTTP
        # library with the first upload.
        with open(f"/proc/{app.process.pid}/maps") as f:
            maps = f.read()
        keychain_loaded = "libqt6keychain" in maps
        if not has_ids and keychain_loaded:
            failures.append("the keyring library is loaded")
        if keyring in ("unlocked", "unlocked-later", "stopped") and not keychain_loaded:
            failures.append("the keyring library is not loaded")
        curl_loaded = "libcurl" in maps
        if not has_ids and curl_loaded:
            failures.append("the HTTP library is loaded")
        # The TCP uploads talk through the system's sockets: no networking library at all.
        if "libQt6Network" in maps:
            failures.append("a networking library is loaded")
        with server.lock:
            went_out = len(server.requests)
        if went_out and not curl_loaded:
            failures.append("uploads went out without the HTTP library loaded")
        for part in ("cmdline", "environ"):
            with open(f"/proc/{app.process.pid}/{part}", "rb") as f:
                held = f.read()
            for password in passwords.values():
                if password.encode() in held:
                    failures.append(f"a password in /proc/{part}")
        status = app.stop(15)
        monitor.terminate()
        monitor.wait(10)
        monitor_log.seek(0)
        traffic = monitor_log.read()
        monitor_log.close()
        secret_calls = traffic.count("destination=org.freedesktop.secrets")
        if has_ids and "ReadAlias" not in traffic:
            failures.append("the bus monitor did not see the program's calls")
        if not has_ids:
            print(f"--- {name}: {secret_calls} Secret Service calls, {session.prompts()} unlock "
                  f"prompts in a run of {NO_IDS_SECONDS:.0f} s; keyring locked: "
                  f"{session.locked()}")
            if secret_calls or session.prompts() or not session.locked():
                failures.append(f"the keyring was asked: {secret_calls} calls, "
                                f"{session.prompts()} prompts")
        for password in passwords.values():
            as_bytes = " ".join(f"{b:02x}" for b in password.encode())
            if password in traffic or as_bytes in traffic:
                failures.append("a password on the bus in clear")
        if status != 0:
            failures.append(f"exit status {status}")

        with server.lock:
            requests = list(server.requests)
        for node, password in requests:
            if password != passwords[node]:
                failures.append(f"{node} received the password {password!r}")
        if not sends and requests:
            failures.append(f"{len(requests)} requests went out without a known password")
        said = [line for line in app.lines if "Secrets:" in line]
        for cause in CAUSES:
            expected = causes.count(cause)
            found = sum(1 for line in said if cause in line)
            if found != expected:
                failures.append(f"{found} lines say {cause!r}, expected {expected}")
        for line in app.lines:
            if any(p in line or urllib.parse.quote(p) in line for p in passwords.values()):
                failures.append(f"a password in the log: {line}")
        if session.prompts() > 1:
            failures.append(f"{session.prompts()} unlock prompts")

        with open(prefs_path, "rb") as f:
            saved = plistlib.load(f)
        if os.stat(prefs_path).st_mode & 0o777 != 0o600:
            failures.append("the preferences file is not 0600")
        for node in SERVICES:
            kept = saved["Export"][node].get("Password")
            # The file keeps a password only while no keyring took it.
            keyring_took = keyring in ("unlocked", "stopped")
            want = passwords[node] if in_file and not keyring_took else ""
            if kept != want:
                failures.append(f"the file keeps {node} Password {kept!r}, expected {want!r}")
            if keyring == "unlocked" and session.lookup(node) != passwords[node]:
                failures.append(f"the keyring does not hold the {node} password")
        print(f"--- {name}: requests {[(n, p) for n, p in requests][:6]}... "
              f"({len(requests)} in all), prompts {session.prompts()}")
        for line in said:
            print(f"    {line}")
    except Exception as error:  # noqa: BLE001 - a case's set-up failure is that case's failure
        failures.append(f"{type(error).__name__}: {error}")
    finally:
        if app and app.process.poll() is None:
            app.process.kill()
        if sim:
            sim.stop(5)
        session.close()
        if xvfb:
            xvfb.terminate()
            xvfb.wait(10)
        server.shutdown()
        server.server_close()
        shutil.rmtree(work, ignore_errors=True)
    return [f"{name}: {failure}" for failure in failures]


def main():
    tools = ("gnome-keyring-daemon", "secret-tool", "dbus-daemon", "dbus-monitor", "gdbus", "Xvfb",
             "xdotool")
    for tool in tools:
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            return SKIP
    if not os.path.exists(PROMPTER_SERVICE):
        print("SKIP: no unlock prompter is installed")
        return SKIP
    wanted = sys.argv[1:]
    cases = [case for case in CASES if not wanted or case[0] in wanted]
    failures = []
    # The cases share nothing, so they run side by side: the unanswered prompt's bound sets the
    # pace.
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
        for result in pool.map(lambda c: run_case(c, app_process.BIN_DIR), cases):
            failures.extend(result)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
