"""The README's PyVISA session against dacstream-scpi at the port given; prints the stream's summary."""
import sys
import time

import pyvisa

rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(f"TCPIP0::127.0.0.1::{sys.argv[1]}::SOCKET", read_termination="\n", write_termination="\n")
print(inst.query("*IDN?"))
inst.write("SOUR1:FUNC SIN;FREQ 1 KHZ;VOLT 1.0")
inst.write("SOUR2:FUNC SQU;FREQ 250;VOLT 0.5")
inst.write("OUTP1 ON;:OUTP2 ON")
time.sleep(0.5)
print(inst.query("SYST:ERR?"))
print(inst.query("FETC:MARG?"))
inst.write("OUTP1 OFF;:OUTP2 OFF")

assert inst.query("SYST:ERR:COUN?") == "0"
print(inst.query("SYST:SUMM?"))
inst.close()
rm.close()
