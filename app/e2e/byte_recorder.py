#!/usr/bin/env python3
"""The program the end-to-end test runs in its terminal: the terminal in raw mode, and every byte
the terminal sends it appended to the file named by its argument, as it arrives. FILE.ready appears once it listens."""
import os
import sys
import termios
import tty


def main():
    out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o600)
    tty.setraw(0, termios.TCSANOW)
    open(sys.argv[1] + ".ready", "w").close()  # raw from here on
    while True:
        data = os.read(0, 4096)
        if not data:
            return 0
        os.write(out, data)


if __name__ == "__main__":
    sys.exit(main())
