# Starts the program given on the command line and prints, one line each, the name and
# description of every push button in its accessibility tree (AT-SPI), as a screen reader
# reads them: "button<TAB>name<TAB>description". Run inside a D-Bus session of its own
# (dbus-run-session), which starts the accessibility bus on demand. Exit status 3 when the
# program never showed up in the tree.
import subprocess
import sys
import time

import pyatspi


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def buttons(node, found):
    if node.getRoleName() == "push button":
        found.append((node.name, node.description))
    for index in range(node.childCount):
        buttons(node.getChildAtIndex(index), found)
    return found


def main():
    program = subprocess.Popen(sys.argv[1:])
    try:
        application = None
        for _ in range(200):
            application = find_application(program.pid)
            if application is not None and application.childCount > 0:
                break
            time.sleep(0.1)
        if application is None:
            return 3
        # Every control made and named: each button has a name, and they read the same twice
        # in a row (after 10 s they are printed as they are, for the test to tell).
        last = None
        for _ in range(100):
            now = buttons(application, [])
            if now and now == last and all(name for name, _ in now):
                break
            last = now
            time.sleep(0.1)
        for name, description in now:
            print("button\t%s\t%s" % (name, description), flush=True)
        return 0
    finally:
        program.terminate()
        program.wait()


sys.exit(main())
