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


def print_buttons(node):
    if node.getRoleName() == "push button":
        print("button\t%s\t%s" % (node.name, node.description), flush=True)
    for index in range(node.childCount):
        print_buttons(node.getChildAtIndex(index))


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
        time.sleep(0.5)  # every control made
        print_buttons(application)
        return 0
    finally:
        program.terminate()
        program.wait()


sys.exit(main())
