"""What the Tango server's tests start, each in a temporary directory and on
loopback only, and stop again at the end, also when a test fails or the test
process is told to end: MariaDB with the Tango schema that tango-db ships,
DataBaseds on it, and the device server vq42xx-tango. Runs under Debian's
/usr/bin/python3, which has PyTango (python3-tango)."""

import contextlib
import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import tango

SERVER = os.environ["VQ42XX_TANGO_SERVER"]
STANDIN_VISA = os.environ["VQ42XX_STANDIN_VISA"]
LIBRARY_FACTS = os.environ["VQ42XX_LIBRARY_FACTS"]
TEST_DATA = os.environ["VQ42XX_TEST_DATA"]
DATABASE_SERVER = "/usr/lib/tango/DataBaseds"
TANGO_SCHEMA = "/usr/share/dbconfig-common/data/tango-db/install/mysql"
STARTUP_SECONDS = 60
PR_SET_PDEATHSIG = 1
ERROR_CONN_LOST = 0xBFFF00A6 - 2**32


def _library_facts(*arguments):
    return subprocess.run([LIBRARY_FACTS, *map(str, arguments)], check=True, capture_output=True,
                          text=True).stdout.rstrip("\n")


def status_texts(status):
    """The session API's name and text of a status, from the library itself."""
    name, text = _library_facts("status", status).split("\t")
    return name, text


def ranges(model, wave):
    """The session API's ranges of a channel's settings for `model` and the
    wave code `wave`: {key: (min, max, unit)}."""
    found = {}
    for line in _library_facts("ranges", model, wave).splitlines():
        key, low, high, unit = line.split("\t")
        found[key] = (float(low), float(high), unit)
    return found


def check(model, key, wave, value):
    """The session API's check of a channel setting: its code and refusal text."""
    code, text = _library_facts("check", model, key, wave, repr(value)).split("\t", 1)
    return int(code), text


def test_data(name):
    """A table of tests/data that every front end runs through itself."""
    with open(os.path.join(TEST_DATA, name)) as table:
        return json.load(table)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _end_with_parent():
    """Run in each child: it gets SIGTERM when the test process dies, however."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def wait_until(condition, what, seconds=STARTUP_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        try:
            if condition():
                return
        except (tango.DevFailed, subprocess.CalledProcessError, OSError):
            pass
        if time.monotonic() > deadline:
            raise TimeoutError(f"{what} did not come up within {seconds} s")
        time.sleep(0.1)


class Processes:
    """The processes a test started, stopped in the reverse order, each by its
    own process id."""

    def __init__(self, directory):
        self.directory = directory
        self.started = []
        self.unclean = []  # the servers that did not end cleanly when told to

    def start(self, name, arguments, environment=None):
        log = open(os.path.join(self.directory, name + ".log"), "wb")
        process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env=environment, preexec_fn=_end_with_parent)
        log.close()
        self.started.append((name, process))
        return process

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for name, started in self.started:
            if started is process and name.startswith("vq42xx-tango") and process.returncode != 0:
                self.unclean.append(f"{name} ended with {process.returncode}")
        self.started = [(name, started) for name, started in self.started if started is not process]

    def stop_all(self):
        for _, process in reversed(list(self.started)):
            self.stop(process)

    def log(self, name):
        with open(os.path.join(self.directory, name + ".log"), "rb") as log:
            return log.read().decode(errors="replace")


def _raise_system_exit(signum, frame):
    raise SystemExit(128 + signum)


@contextlib.contextmanager
def work_area(show_logs=True):
    """A temporary directory and the processes started in it; on the way out
    everything is stopped, the logs are written to standard error (pytest and
    ctest show them when a test fails), the directory is removed, and every
    server must have ended with status 0."""
    signal.signal(signal.SIGTERM, _raise_system_exit)
    directory = tempfile.mkdtemp(prefix="vq42xx-tango-")
    processes = Processes(directory)
    try:
        yield processes
    finally:
        processes.stop_all()
        for name in sorted(os.listdir(directory)) if show_logs else ():
            if name.endswith(".log"):
                sys.stderr.write(f"---- {name}\n{processes.log(name[:-4])}\n")
        shutil.rmtree(directory, ignore_errors=True)
    # A server must end cleanly on SIGTERM: a crash at the end, or a leak the
    # sanitizers find, fails the test.
    assert not processes.unclean, "; ".join(processes.unclean)


def _as_user(arguments):
    """mariadbd and its installer run as root only when told so."""
    return arguments + (["--user=root"] if os.geteuid() == 0 else [])


def start_database(processes):
    """MariaDB with the Tango schema and DataBaseds on it; sets TANGO_HOST in
    this process's environment (and so in its children's) and returns it."""
    directory = processes.directory
    data = os.path.join(directory, "mysql")
    socket_path = os.path.join(directory, "mysqld.sock")
    # Temporary tables go to a folder of this test's own: in a shared one
    # the installers of tests that run at the same time take each other's.
    scratch = os.path.join(directory, "mysql-tmp")
    os.mkdir(scratch)
    mysql_port = free_port()
    installed = subprocess.run(_as_user(["mariadb-install-db", "--no-defaults", f"--datadir={data}",
                                         f"--tmpdir={scratch}", "--auth-root-authentication-method=normal",
                                         "--skip-test-db"]), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if installed.returncode != 0:
        raise RuntimeError("mariadb-install-db failed:\n" + installed.stdout.decode(errors="replace"))
    processes.start("mariadbd", _as_user(["mariadbd", "--no-defaults", f"--datadir={data}", f"--tmpdir={scratch}",
                                          f"--socket={socket_path}", f"--port={mysql_port}",
                                          "--bind-address=127.0.0.1", "--skip-name-resolve",
                                          f"--pid-file={directory}/mysqld.pid", "--innodb-buffer-pool-size=16M"]))

    def sql(statements, database=""):
        return subprocess.run(["mariadb", "--no-defaults", f"--socket={socket_path}", "-uroot", database],
                              input=statements.encode(), check=True, capture_output=True)

    wait_until(lambda: sql("SELECT 1;"), "MariaDB")
    sql("CREATE DATABASE tango; CREATE USER 'tango'@'127.0.0.1' IDENTIFIED BY 'tango';"
        "GRANT ALL ON tango.* TO 'tango'@'127.0.0.1';")
    with open(TANGO_SCHEMA) as schema:
        sql(schema.read(), "tango")

    port = free_port()
    environment = dict(os.environ, MYSQL_USER="tango", MYSQL_PASSWORD="tango", MYSQL_HOST=f"127.0.0.1:{mysql_port}",
                       MYSQL_DATABASE="tango")
    processes.start("DataBaseds", [DATABASE_SERVER, "2", "-ORBendPoint", f"giop:tcp:127.0.0.1:{port}"], environment)
    tango_host = f"127.0.0.1:{port}"
    os.environ["TANGO_HOST"] = tango_host
    wait_until(lambda: tango.Database("127.0.0.1", port).get_server_list() is not None, "DataBaseds")
    return tango_host


def tango_admin(*arguments):
    subprocess.run(["tango_admin", *arguments], check=True, capture_output=True)


def register(instance, devices):
    """Registers the server vq42xx-tango/INSTANCE with `devices`, a dict of
    device name to its properties, as docs/tango.md tells a facility to."""
    tango_admin("--add-server", f"vq42xx-tango/{instance}", "Vq42xx", ",".join(devices))
    for device, properties in devices.items():
        for name, value in properties.items():
            tango_admin("--add-property", device, name, value)


def client_name(device, port=None):
    """The name a client gives `device`: through the database of TANGO_HOST,
    or, for a server without one, at the server's own `port`."""
    if port is None:
        return f"tango://{os.environ['TANGO_HOST']}/{device}"
    return f"tango://127.0.0.1:{port}/{device}#dbase=no"


def start_server(processes, instance, arguments=(), environment=None, devices=(), database=True):
    """Starts vq42xx-tango INSTANCE on a loopback endpoint, waits until each of
    its `devices` answers, and returns the process and the endpoint's port."""
    port = free_port()
    log_name = f"vq42xx-tango-{instance}"
    process = processes.start(log_name, [SERVER, instance, *arguments, "-ORBendPoint", f"giop:tcp:127.0.0.1:{port}"],
                              environment)

    def answers(device):
        if process.poll() is not None:
            raise RuntimeError(f"vq42xx-tango ended with {process.returncode}:\n{processes.log(log_name)}")
        return tango.DeviceProxy(client_name(device, None if database else port)).state() is not None

    for device in devices:
        wait_until(lambda: answers(device), f"the device {device}")
    return process, port


def client(script, *arguments, timeout=60):
    """Runs `script` (Python source) as a separate PyTango client process and
    returns what it printed."""
    result = subprocess.run([sys.executable, "-c", script, *arguments], capture_output=True, timeout=timeout,
                            preexec_fn=_end_with_parent)
    if result.returncode != 0:
        raise AssertionError(f"the client failed:\n{result.stdout.decode()}{result.stderr.decode()}")
    return result.stdout.decode()
