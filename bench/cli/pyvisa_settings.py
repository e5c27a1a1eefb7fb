"""The PyVISA side of bench_cli_settings: the same settings as the vq42xx
lines, sent with PyVISA's pure-Python backend to the same emulated device.
Arguments: the resource name and a file of settings, one "channel frequency"
pair per line."""
import sys

import pyvisa


def main():
    resource, settings = sys.argv[1], sys.argv[2]
    manager = pyvisa.ResourceManager("@py")
    instrument = manager.open_resource(resource)
    instrument.timeout = 1000
    with open(settings) as lines:
        for line in lines:
            channel, frequency = line.split()
            instrument.write_raw(f"C{channel}:BSWV WVTP,SINE\r".encode())
            instrument.write_raw(f"C{channel}:BSWV FRQ,{float(frequency):f}\r".encode())
    instrument.close()
    manager.close()


main()
