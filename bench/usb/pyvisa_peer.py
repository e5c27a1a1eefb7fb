"""The peer of bench_usb_vs_pyvisa: PyVISA with its pure-Python backend doing
the same work on the same emulated device. Run by the benchmark, which counts
the USB transfers between the steps; each step starts when a line arrives on
standard input and reports its wall time on standard output."""
import sys
import time

import pyvisa

def step(name, work):
    sys.stdin.readline()
    start = time.perf_counter()
    work()
    print(name, time.perf_counter() - start, flush=True)


def main():
    resource, identity = sys.argv[1], sys.argv[2].encode()
    rounds, block_size = int(sys.argv[3]), int(sys.argv[4])
    manager = pyvisa.ResourceManager("@py")
    instrument = manager.open_resource(resource)
    instrument.timeout = 1000

    def query():
        instrument.write_raw(b"*IDN?\n")
        reply = instrument.read_raw()
        if reply != identity:
            raise SystemExit(f"unexpected reply {reply!r}")

    def queries():
        for _ in range(rounds):
            query()

    block = b"WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1,AMPL,1,OFST,0,PHASE,0.0,WAVEDATA,"
    block = block + b"\x5a" * (block_size - len(block))

    for _ in range(5):
        query()
    print("ready", flush=True)
    step("queries", queries)
    step("block", lambda: instrument.write_raw(block))
    sys.stdin.readline()
    instrument.close()
    manager.close()


main()
