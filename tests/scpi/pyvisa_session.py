"""The README's PyVISA session (pyvisa-py's raw socket), against the server at the port given, with an
arbitrary period uploaded as a binary block."""
import sys

import pyvisa

port = sys.argv[1]
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET", read_termination="\n", write_termination="\n")
identity = inst.query("*IDN?")
inst.write("SOUR1:FUNC SIN;FREQ 1 KHZ;VOLT 1.0")
inst.write("SOUR2:FUNC SQU;FREQ 250;VOLT 0.5;FUNC:SQU:DCYC 25")
inst.write("OUTP1 ON;:OUTP2 ON")
error = inst.query("SYST:ERR?")
margin = inst.query("FETC:MARG?")
inst.write("OUTP1 OFF;:OUTP2 OFF")

assert identity.startswith("dacstream,"), identity
assert error == '0,"No error"', error
words, microseconds = margin.split(",")
int(words), float(microseconds)
# A block as PyVISA writes it: #<n><length>, then the samples, little-endian.
inst.write_binary_values("SOUR4:DATA:ARB ", list(range(-500, 500)), datatype="h", is_big_endian=False)
assert inst.query("SOUR4:DATA:ARB:POIN?") == "1000"
assert inst.query_ascii_values("SOUR2:FREQ?;VOLT?", separator=";") == [250.0, 0.5]
assert inst.query("SYST:ERR:COUN?") == "0"
inst.close()
rm.close()
print(identity)
