#!/usr/bin/python3
# Runs a program (from its argument vector, no shell) while the kernel
# reports every opening of one file, and writes how often the file was
# opened meanwhile into a file; exits with the program's exit code.
#   opens_of.py FILE COUNT_FILE PROGRAM [ARGUMENT...]
# Before the program starts, the watch is shown to see an opening of its
# own; exit code 98 when it does not, so that a count of 0 means something.
import ctypes
import os
import struct
import subprocess
import sys

IN_OPEN = 0x00000020
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
EVENT = struct.Struct("iIII")


def opens(fd):
    count = 0
    while True:
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return count
        at = 0
        while at < len(data):
            _, mask, _, length = EVENT.unpack_from(data, at)
            if mask & IN_OPEN:
                count += 1
            at += EVENT.size + length


def main():
    watched, count_file, program = sys.argv[1], sys.argv[2], sys.argv[3:]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(watched), IN_OPEN) < 0:
        print("opens_of: no watch on %s: %s" % (watched, os.strerror(ctypes.get_errno())), file=sys.stderr)
        return 98
    with open(watched, "rb"):
        pass
    if opens(fd) != 1:
        print("opens_of: the watch did not see the file opened", file=sys.stderr)
        return 98
    code = subprocess.call(program)
    with open(count_file, "w") as out:
        out.write("%d\n" % opens(fd))
    return code


sys.exit(main())
