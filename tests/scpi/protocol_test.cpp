// Messages through the parser, the command table and the status registers to the fake backend: what
// each answers, what each queues, and what reaches the backend in which batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scpi/event_status_bits.h"
#include "tests/scpi/protocol_session.h"

namespace scpi_test {
namespace {

using namespace std::string_literals;
using scpi::Waveform;

// One row of the answer table. Each row runs in a fresh session and must bring exactly these lines
// and queue no error, so a row can rely on every default, such as the frequency of 1000 on
// channels it never set.
struct AnswerCase {
    const char* what;
    std::string message;  // LF-terminated messages, sent at once
    std::string answers;  // every line they bring
};

// The fake board clocks 40 MHz, 100,000 words/s by default: frames at 25 kHz, frequencies to 12.5 kHz.
const AnswerCase kAnswers[] = {
    {"identity", "*IDN?\n", "dacstream,Virtual DAC 0,0,0.2.0\n"},
    {"CR LF accepted", "*TST?\r\n", "0\n"},
    {"answers of one message on one line", "*IDN?;*TST?;*OPC?\n", "dacstream,Virtual DAC 0,0,0.2.0;0;1\n"},
    {"two messages, two lines", "*TST?\n*OPC?\n", "0\n1\n"},
    {"a message without queries answers nothing", "FREQ 100\n", ""},
    {"short form", "FREQ 2000;FREQ?\n", "2000\n"},
    {"long form, any case", "source1:frequency:fixed 1500;:Sour1:Freq:Fix?\n", "1500\n"},
    {"optional nodes left out or given", "FUNC:SHAP SQU;:FUNC?;:SOUR:FUNC:SHAPE?\n", "SQU;SQU\n"},
    {"function answers its short form", "FUNC sinusoid;FUNC?;FUNC RAMP;FUNC?;FUNC puls;FUNC?\n",
     "SIN;RAMP;PULS\n"},
    {"suffix 1 is the default channel", "SOUR1:FREQ 300;:FREQ?;:SOUR:FREQ?\n", "300;300\n"},
    {"channels apart", "SOUR2:FREQ 200;:SOUR4:FREQ 400;:SOUR2:FREQ?;:SOUR4:FREQ?;:SOUR3:FREQ?\n",
     "200;400;1000\n"},
    {"relative path after ';'", "SOUR3:FREQ 250;VOLT 0.5;FREQ?;VOLT?\n", "250;0.5\n"},
    {"deeper relative path", "FUNC:SQU:DCYC 25;DCYC?;:FUNC:PULS:DCYC 10 PCT;DCYC?\n", "25;10\n"},
    {"leading ':' goes back to the root", "SOUR2:FREQ 100;:FREQ?\n", "1000\n"},
    {"common commands keep the path", "SOUR2:FREQ 100;*TST?;VOLT 0.25;:SOUR2:VOLT?\n", "0;0.25\n"},
    {"kilohertz", "FREQ 1.5 KHZ;FREQ?\n", "1500\n"},
    {"MHZ is mega", "SRAT 40E6;FREQ 1MHZ;FREQ?\n", "1000000\n"},
    {"MAHZ is mega", "SRAT 40E6;FREQ 2 MAHZ;FREQ?\n", "2000000\n"},
    {"NR3 with a suffix", "FREQ 1.25E+3HZ;FREQ?\n", "1250\n"},
    {"millivolts", "VOLT 500 MV;VOLT?\n", "0.5\n"},
    {"offset in volts", "VOLT:OFFS -250mV;OFFS?\n", "-0.25\n"},
    {"degrees", "PHAS 90 DEG;PHAS?\n", "90\n"},
    {"MINimum, MAXimum, DEFault", "FREQ MAX;FREQ?;FREQ MIN;FREQ?;FREQ DEF;FREQ?\n", "12500;0;1000\n"},
    {"limits as queries", "FREQ? MAX;VOLT? MAXIMUM;SRAT? MIN;PHAS? DEF\n", "12500;2;1;0\n"},
    {"booleans", "OUTP ON;OUTP?;OUTP2 1;OUTP2?;:OUTP2 OFF;:OUTP2?;:OUTP3 0;:OUTP3?\n", "1;1;0;0\n"},
    {"a 64-bit seed", "FUNC:NOIS:SEED 18446744073709551615;SEED?\n", "18446744073709551615\n"},
    {"sweep",
     "SWE:STAT ON;SPAC LOG;TIME 20 MS;:FREQ:STAR 10;STOP 5KHZ;:SWE:STAT?;SPAC?;TIME?;:FREQ:STAR?;STOP?\n",
     "1;LOG;0.02;10;5000\n"},
    {"burst", "BURS:STAT ON;NCYC 3;INT:PER 0.5;:BURS:STAT?;NCYC?;INT:PER?\n", "1;3;0.5\n"},
    {"rate as the board clocks it", "SRAT 33333;SRAT?\n", "33333.333333333336\n"},
    {"byte order", "FORM:BORD?;BORD NORM;BORD?\n", "SWAP;NORM\n"},
    {"arbitrary period's points", "DATA:ARB #16\x01\x00\x02\x00\x03\x00;ARB:POIN?\n"s, "3\n"},
    {"definite block holding LF and ';'", "DATA:ARB #14\n;\n;;:DATA:ARB:POIN?\n", "2\n"},
    {"empty error queue", "SYST:ERR?;:SYST:ERR:NEXT?;:SYST:ERR:COUN?\n", "0,\"No error\";0,\"No error\";0\n"},
    {"SCPI version", "SYST:VERS?\n", "1999.0\n"},
    {"driver path as a string", "SYST:DRIV?\n", "\"/fake/libkorvex.so.1\"\n"},
    {"masks", "*ESE 36;*ESE?;*SRE 255;*SRE?\n", "36;191\n"},
    {"status presets", "STAT:QUES:ENAB 1;ENAB?;:STAT:PRES;:STAT:QUES:ENAB?;:STAT:OPER?;:STAT:QUES?\n",
     "1;0;0;0\n"},
    {"status byte and event register at rest", "*STB?;*ESR?\n", "0;0\n"},
    {"message available once an answer waits", "*TST?;*STB?\n", "0;16\n"},
    {"*OPC sets the event bit", "*OPC;*ESR?;*ESR?\n", "1;0\n"},
    {"whitespace and an empty message", "  \n\t*TST? \n", "0\n"},
    {"non-decimal numbers", "*ESE #H24;*ESE?;*ESE #B101;*ESE?;*ESE #Q17;*ESE?\n", "36;5;15\n"},
};

TEST(ScpiProtocol, Answers) {
    for (const AnswerCase& test : kAnswers) {
        SCOPED_TRACE(test.what);
        // A fresh session per row keeps one row's settings, waiting answers and queued errors from
        // reaching the next.
        ProtocolSession session;
        EXPECT_EQ(session.Send(test.message), test.answers);
        // An answer row also fails if it queued any error, even when its answers matched.
        EXPECT_EQ(session.ErrorCodes(), std::vector<int>{});
    }
}

// One row of the error table. The codes must come out oldest first, and answers stays empty unless
// a query in the message still runs, as in the row whose PHAS? answers 45 after two -222s.
struct ErrorCase {
    std::string message;
    std::vector<int> codes;
    std::string answers = "";
};

// The -221 rows build their conflict from earlier commands in the same session. Examples are a
// rate change after OUTP ON, or SRAT 100000 after a 1 MHz frequency was set at 40e6 words/s.
const ErrorCase kErrors[] = {
    {"FREQX 100\n", {-113}},
    {"SOUR:FREQ:BOGUS?\n", {-113}},
    {"FREQ2 100\n", {-113}},                                          // no suffix on that node
    {"FUNC:SQU:DCYC 25;:FUNC:SQU:DCYC 30;FUNC:SQU:DCYC?\n", {-113}},  // relative, so below SQUare
    {"SOUR5:FREQ 100\n", {-114}},
    {"SOUR0:FREQ 100\n", {-114}},
    {"OUTP9 ON\n", {-114}},
    {"*IDN\n", {-100}},  // a query only
    {"*RST?\n", {-100}},
    {"FETC:MARG\n", {-100}},
    {"FR&Q 100\n", {-101}},
    {"FREQ 1\x80\n", {-101}},
    {"\xc3\xa9\n", {-101}},
    {"FREQ @\n", {-101}},
    {"FREQ 100;;VOLT 1\n", {-102}},
    {":\n", {-102}},
    {"FREQ 100,\n", {-102}},
    {"FREQ 'abc\n", {-102}},
    {"FREQ 1.2.3\n", {-103}},
    {"FREQ 100 200\n", {-103}},
    {"FREQ?:VOLT?\n", {-103}},
    {"FREQ 'abc'\n", {-104}},
    {"FUNC 1\n", {-104}},
    {"FREQ #14abcd\n", {-104}},
    {"OUTP (1)\n", {-104}},
    {"DATA:ARB 100\n", {-104}},
    {"FREQ 100,200\n", {-108}},
    {"*IDN? 1\n", {-108}},
    {"FREQ? MAX,MIN\n", {-108}},
    {"FREQ\n", {-109}},
    {"*ESE\n", {-109}},
    {"FREQ 100 V\n", {-131}},
    {"VOLT 1 HZ\n", {-131}},
    {"FUNC:NOIS:SEED 5 HZ\n", {-131}},
    {"PHAS 1 KDEG\n", {-131}},
    {"OUTP 1 V\n", {-131}},
    {"FREQ ABC\n", {-141}},
    {"FUNC TRIANGLES\n", {-141}},
    {"OUTP MAYBE\n", {-141}},
    {"FORM:BORD BIG\n", {-141}},
    {"DATA:ARB #3ab\n", {-160}},
    {"DATA:ARB #13abc\n", {-160}},  // not whole samples
    {"FREQ 1e9\n", {-222}},
    {"FREQ -1\n", {-222}},
    {"FREQ 1e999\n", {-222}},
    {"VOLT 2.5\n", {-222}},
    {"VOLT:OFFS 1\n", {-222}},
    {"PHAS 400\n", {-222}},
    {"FUNC:SQU:DCYC 101\n", {-222}},
    {"SRAT 1e12\n", {-222}},
    {"SRAT 0\n", {-222}},
    {"*ESE 256\n", {-222}},
    {"BURS:NCYC 0\n", {-222}},
    {"FUNC:NOIS:SEED 18446744073709551616\n", {-222}},
    {"FUNC:NOIS:SEED -1\n", {-222}},
    {"OUTP 2\n", {-224}},
    {"FUNC:NOIS:SEED 1.5\n", {-224}},
    {"DATA:ARB #10\n", {-224}},
    {"FUNC ARB\n", {-221}},
    {"SWE:SPAC LOG;STAT ON;:FREQ:STAR 0\n", {-221}},
    {"OUTP ON\nSRAT 50000\n", {-221}},
    {"SRAT 40e6;FREQ 1e6\nSRAT 100000\n", {-221}},
    {"FETC:MARG?\n", {-230}},
    {"FETC:RATE?\n", {-230}},
    {"SYST:SUMM?\n", {-230}},
    // Errors queue in order; a bad unit does not stop the others.
    {"FREQ 1e9;VOLT 9;PHAS 45;PHAS?\n", {-222, -222}, "45\n"},
    {"FREQ 100;FREQX?;FREQ?\n", {-113}},  // a header that is no command: none of the message runs
};

TEST(ScpiProtocol, ErrorCodes) {
    for (const ErrorCase& test : kErrors) {
        SCOPED_TRACE(test.message);
        ProtocolSession session;
        EXPECT_EQ(session.Send(test.message), test.answers);
        // ErrorCodes drains the queue, so each row's codes are exactly the ones its message
        // raised.
        EXPECT_EQ(session.ErrorCodes(), test.codes);
    }
}

TEST(ScpiProtocol, ErrorTextsAndDetail) {
    const std::pair<std::string, std::string> cases[] = {
        {"FREQX 1\n", "-113,\"Undefined header;FREQX\""},
        {"SOUR5:FREQ 1\n", "-114,\"Header suffix out of range;SOUR5:FREQ, channels are 1 to 4\""},
        {"FREQ 1e9\n", "-222,\"Data out of range;FREQuency 1000000000 outside 0 to 12500\""},
        {"FREQ 'a\"b'\n", "-104,\"Data type error;a number expected, a string sent\""},
        {"FUNC ARB\n",
         "-221,\"Settings conflict;SOURce1 is ARBitrary without a period sent by DATA:ARBitrary\""},
    };
    for (const auto& [message, response] : cases) {
        SCOPED_TRACE(message);
        ProtocolSession session;
        // The first Send only queues the error; SYST:ERR? then pops it as code,"text;detail",
        // where the detail names the header or the value and its range.
        session.Send(message);
        EXPECT_EQ(session.Send("SYST:ERR?\n"), response + "\n");
    }
    // Every code of the standard has its text.
    const std::pair<int, const char*> texts[] = {
        {-100, "Command error"},
        {-101, "Invalid character"},
        {-102, "Syntax error"},
        {-103, "Invalid separator"},
        {-104, "Data type error"},
        {-108, "Parameter not allowed"},
        {-109, "Missing parameter"},
        {-113, "Undefined header"},
        {-114, "Header suffix out of range"},
        {-131, "Invalid suffix"},
        {-141, "Invalid character data"},
        {-160, "Block data error"},
        {-200, "Execution error"},
        {-221, "Settings conflict"},
        {-222, "Data out of range"},
        {-224, "Illegal parameter value"},
        {-350, "Queue overflow"},
        {-363, "Input buffer overrun"},
    };
    // ErrorText is called directly with each code cast to the enum, so a missing text fails here
    // even for a code no message in this file raises.
    for (const auto& [code, text] : texts)
        EXPECT_EQ(scpi::ErrorText(static_cast<scpi::ErrorCode>(code)), text) << code;
}

TEST(ScpiProtocol, EventStatusBitsPerErrorClass) {
    const std::pair<std::string, int> cases[] = {
        {"FREQX\n", scpi::kEsrCommandError},
        {"FREQ 1e9\n", scpi::kEsrExecutionError},
        {"SYST:SUMM?\n", scpi::kEsrExecutionError},
        {std::string(1'048'577, 'A') + "\n", scpi::kEsrDeviceError},
    };
    for (const auto& [message, bit] : cases) {
        SCOPED_TRACE(message.substr(0, 20));
        ProtocolSession session;
        session.Send(message);
        // The first *ESR? returns the bit the error's class set, and reading it clears the
        // register.
        EXPECT_EQ(session.Send("*ESR?\n"), std::to_string(bit) + "\n");
        EXPECT_EQ(session.Send("*ESR?\n"), "0\n");  // read and cleared
    }
    // A query after an answer that must end the message: a query error.
    ProtocolSession session;
    // SYST:SUMM? answers the summary exactly as set; with none set it raises an execution-class
    // error, as the case above shows.
    session.instrument.SetSummary("{\"a\": 1}");
    // The summary's answer must end its message, so the *TST? after it gives no answer and queues
    // -440 instead.
    EXPECT_EQ(session.Send("SYST:SUMM?;*TST?\n"), "{\"a\": 1}\n");
    EXPECT_EQ(session.ErrorCodes(), std::vector<int>{-440});
    EXPECT_EQ(session.Send("*ESR?\n"), std::to_string(scpi::kEsrQueryError) + "\n");
    // The stream's own failure: a positive code with the CLI's text, a device-specific error, in every
    // connection's queue.
    scpi::Connection other(session.service);
    session.instrument.Fail({scpi::DeviceEvent::Kind::kFifoWriteFailed, "3 FIFO writes failed", true});
    // Fail's event is popped here as the positive code 1 with the event's text as detail; the 8
    // after it is the event register's device-dependent bit of IEEE 488.2.
    EXPECT_EQ(session.Send("SYST:ERR?;*ESR?\n"), "1,\"FIFO write failed;3 FIFO writes failed\";8\n");
    // The other connection sent nothing, yet its queue holds the same failure.
    EXPECT_EQ(other.Status().Errors().Pop().code, scpi::ErrorCode::kFifoWriteFailed);
}

TEST(ScpiProtocol, StatusByteSummaries) {
    ProtocolSession session;
    session.Send("FREQX\n");
    // The error queue's bit; the event summary once enabled; the request bit once that is enabled.
    EXPECT_EQ(session.Send("*STB?\n"), "4\n");
    // *ESE 32 enables the command-error bit that -113 set, so the event summary 32 joins the 4,
    // giving 36.
    EXPECT_EQ(session.Send("*ESE 32;*STB?\n"), "36\n");
    // *SRE 32 lets that summary raise the request bit 64, giving 4 + 32 + 64 = 100.
    EXPECT_EQ(session.Send("*SRE 32;*STB?\n"), "100\n");
    // *CLS clears the error queue and the event register, so nothing remains set.
    EXPECT_EQ(session.Send("*CLS;*STB?\n"), "0\n");
    // An underrun since the last read sets questionable bit 0, once.
    scpi::StreamFigures figures;
    figures.streamed = true;
    figures.underruns = 2;
    session.instrument.SetFigures(figures);
    // With questionable bit 0 enabled, two underruns make *STB? 8. The first STAT:QUES? reads 1
    // and clears it, the second reads 0, and the last *STB? is 16 because this message's earlier
    // answers are still waiting.
    EXPECT_EQ(session.Send("STAT:QUES:ENAB 1;*STB?;:STAT:QUES?;:STAT:QUES?;*STB?\n"), "8;1;0;16\n");
}

TEST(ScpiProtocol, ErrorQueueOverflowEndsWithQueueOverflow) {
    ProtocolSession session;
    // Forty out-of-range values overflow the queue. It keeps 32 entries: the first 31 errors and
    // then -350 in the last place, and every later error is dropped.
    for (int i = 0; i < 40; ++i) session.Send("FREQ 1e9\n");
    EXPECT_EQ(session.Send("SYST:ERR:COUN?\n"), "32\n");
    const std::vector<int> codes = session.ErrorCodes();
    ASSERT_EQ(codes.size(), 32u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), -222), 31);
    EXPECT_EQ(codes.back(), -350);
    // After ErrorCodes drained the queue, SYST:ERR? reads the empty answer again.
    EXPECT_EQ(session.Send("SYST:ERR?\n"), "0,\"No error\"\n");
}

TEST(ScpiProtocol, OneMessageIsOneBatch) {
    ProtocolSession session;
    // Queries alone change no setting, so Apply is never called.
    session.Send("*OPC?;FREQ?\n");  // nothing changed, nothing sent
    EXPECT_EQ(session.instrument.BatchCount(), 0u);
    // The first change sends all four channels and the rate, so the backend starts from a full
    // picture.
    session.Send("SOUR4:PHAS 10\n");  // the first change sends every setting
    ASSERT_EQ(session.instrument.BatchCount(), 1u);
    const scpi::InstrumentBatch first = session.instrument.Batches()[0];
    for (const auto& channel : first.channels) ASSERT_TRUE(channel);
    EXPECT_EQ(first.channels[0]->amplitudeCode, 16384);
    EXPECT_EQ(first.channels[3]->phaseDeg, 10);
    EXPECT_EQ(first.wordRate, 100000);

    // After that, a batch holds only what changed. Channel 1's settings and the rate stay out,
    // while both outputs and channel 2 go in.
    session.Send("OUTP1 ON;:OUTP2 ON;:SOUR2:FREQ 250;FUNC SQU;FUNC:SQU:DCYC 25\n");
    ASSERT_EQ(session.instrument.BatchCount(), 2u);
    const scpi::InstrumentBatch both = session.instrument.Batches()[1];
    EXPECT_EQ(both.outputs[0], true);
    EXPECT_EQ(both.outputs[1], true);
    EXPECT_FALSE(both.outputs[2]);
    EXPECT_FALSE(both.channels[0]);
    ASSERT_TRUE(both.channels[1]);
    EXPECT_EQ(both.channels[1]->frequencyHz, 250);
    EXPECT_EQ(both.channels[1]->function, Waveform::kSquare);
    EXPECT_EQ(both.channels[1]->duty, 0.25);
    EXPECT_FALSE(both.wordRate);

    // A query of the running stream applies what came before it first.
    scpi::StreamFigures figures;
    figures.streamed = true;
    figures.wordsWritten = 7;
    session.instrument.SetFigures(figures);
    // The FETC:COUN? query splits the message. SOUR3:FREQ 10 is applied in batch 3 before the
    // count is read, and SOUR4:FREQ 20 goes in batch 4 after it. The 7 is the wordsWritten set
    // above.
    EXPECT_EQ(session.Send("SOUR3:FREQ 10;:FETC:COUN?;:SOUR4:FREQ 20\n"), "7\n");
    ASSERT_EQ(session.instrument.BatchCount(), 4u);
    EXPECT_TRUE(session.instrument.Batches()[2].channels[2]);
    EXPECT_TRUE(session.instrument.Batches()[3].channels[3]);

    // Nothing changed, nothing sent; a message with an undefined header sends nothing.
    session.Send("FREQ?;*TST?\nFREQ 5;BOGUS 1\n");
    // The first message only queries, and BOGUS keeps the whole second message from running, so
    // FREQ 5 never reaches the backend.
    EXPECT_EQ(session.instrument.BatchCount(), 4u);
    // Off runs before on: *RST stops every output and sends each changed setting at its default.
    session.Send("*RST\n");
    const scpi::InstrumentBatch reset = session.instrument.Batches().back();
    // The reset batch turns outputs 1 and 2 off, which the earlier OUTP ON commands had turned on,
    // and sends channel 2's function back to sine.
    EXPECT_EQ(reset.outputs[0], false);
    EXPECT_EQ(reset.outputs[1], false);
    EXPECT_EQ(reset.channels[1]->function, Waveform::kSine);
}

TEST(ScpiProtocol, VoltsToCodesFollowTheRange) {
    struct Case {
        scpi::VoltRange range;
        std::string message;
        double amplitudeCode;
        double offsetCode;
    };
    // The rows give 65536 / span codes a volt, with the amplitude counted at half. For 0 to 10 V
    // that is 6553.6 a volt, so offset 1 V gives 6553.6 and VOLT 5 gives 32768 / 2 = 16384. For -5
    // to 5 V, OFFS MAX stops at code 32767.
    const Case cases[] = {
        {{-1, 1}, "VOLT 0.5;VOLT:OFFS 0.25\n", 8192, 8192},
        {{0, 10}, "VOLT 5;VOLT:OFFS 1\n", 16384, 6553.6},
        {{-5, 5}, "VOLT MAX;VOLT:OFFS MIN\n", 32768, -32768},
        {{-5, 5}, "VOLT MIN;VOLT:OFFS MAX\n", 0, 32767},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.message);
        ProtocolSession session(test.range);
        session.Send(test.message);
        ASSERT_EQ(session.ErrorCodes(), std::vector<int>{});
        const scpi::InstrumentBatch batch = session.instrument.Batches().back();
        EXPECT_DOUBLE_EQ(batch.channels[0]->amplitudeCode, test.amplitudeCode);
        EXPECT_DOUBLE_EQ(batch.channels[0]->offsetCode, test.offsetCode);
    }
    std::string error;
    // A range is LOW:HIGH with LOW below HIGH; each malformed form must fail and leave a message
    // in error.
    EXPECT_TRUE(scpi::ParseVoltRange("-1:1", error));
    EXPECT_TRUE(scpi::ParseVoltRange("-10.5:-0.5", error));
    for (const char* bad : {"1:-1", "1:1", "-1", ":1", "a:b", "1:2:3", ""}) {
        EXPECT_FALSE(scpi::ParseVoltRange(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ScpiProtocol, ArbitraryBlocksOfBothKindsAndByteOrders) {
    ProtocolSession session;
    // Definite, little-endian by default: 1, -2, 0x7FFF.
    session.Send("DATA:ARB #16\x01\x00\xfe\xff\xff\x7f\n"s);
    ASSERT_EQ(session.ErrorCodes(), std::vector<int>{});
    // The definite block #16 declares 6 bytes: 01 00, fe ff and ff 7f, read low byte first, give
    // 1, -2 and 0x7fff.
    auto samples = session.instrument.Batches().back().channels[0]->arbitrary;
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<std::int16_t>{1, -2, 0x7fff}));
    // NORMal is most significant byte first.
    session.Send("FORM:BORD NORM;:SOUR2:DATA:ARB #14\x01\x00\xfe\xff\n"s);
    samples = session.instrument.Batches().back().channels[1]->arbitrary;
    // Read high byte first, 01 00 is 0x0100 and fe ff is 0xfeff, which is -257 as int16.
    EXPECT_EQ(*samples, (std::vector<std::int16_t>{0x0100, -257}));
    // Indefinite: to the LF that ends the client's sending, LFs inside taken as data.
    session.Send("FORM:BORD SWAP\n");
    // Receive is used here, not Send: the indefinite block has no end yet, so the message stays
    // buffered.
    session.connection.Receive("SOUR3:FUNC ARB;DATA:ARB #0\x0a\x00\x0a\x0a\n"s);
    // The last batch is still the NORM upload's, which left channel 3 out.
    EXPECT_EQ(session.instrument.Batches().back().channels[2], std::nullopt) << "not yet: the block runs on";
    const std::size_t before = session.instrument.BatchCount();
    // EndOfInput ends the block, and the final LF is taken as the terminator. That leaves bytes 0a
    // 00 0a 0a, which SWAP reads as 10 and 0x0a0a.
    session.connection.EndOfInput();
    ASSERT_EQ(session.instrument.BatchCount(), before + 1);
    const auto channel = session.instrument.Batches().back().channels[2];
    EXPECT_EQ(channel->function, Waveform::kArbitrary);
    EXPECT_EQ(*channel->arbitrary, (std::vector<std::int16_t>{10, 0x0a0a}));
}

TEST(ScpiProtocol, PeriodsAreWrittenAgainOnlyOnceNoOneHoldsThem) {
    ProtocolSession session;
    // Each upload sends one 4-byte block to channel 1 and returns the period the last batch
    // carries. The test compares storage addresses to see which buffers are reused.
    const auto upload = [&](char value) {
        session.Send("DATA:ARB #14" + std::string(4, value) + "\n");
        return session.instrument.Batches().back().channels[0]->arbitrary;
    };
    const auto held = upload('\x01');  // as a running stream would hold its period
    // Only the second period's address is kept, so the recorded batches are its only holders.
    const std::int16_t* const second = upload('\x02')->data();
    // The backend still has every batch: nothing is written again.
    const auto third = upload('\x03');
    // While the batches still hold every period, the third upload must take new storage.
    EXPECT_NE(third->data(), second);
    EXPECT_NE(third->data(), held->data());
    session.instrument.ClearBatches();
    // Now the second is no one's, and the fourth is written into it; the held ones are left alone.
    const auto fourth = upload('\x04');
    // ClearBatches dropped the last holders of the second period, so the fourth upload reuses its
    // storage. held and third keep their contents.
    EXPECT_EQ(fourth->data(), second);
    EXPECT_EQ(*fourth, (std::vector<std::int16_t>{0x0404, 0x0404}));
    EXPECT_EQ(*held, (std::vector<std::int16_t>{0x0101, 0x0101}));
    EXPECT_EQ(*third, (std::vector<std::int16_t>{0x0303, 0x0303}));
}

TEST(ScpiProtocol, CutOffMessagesChangeNothing) {
    const std::string cut[] = {
        "FREQ 100",                 // no terminator
        "OUTP ON;FREQ 100;*OPC?",   // no terminator
        "DATA:ARB #16\x01\x00\n"s,  // inside a definite block
        "DATA:ARB #0\x01\x00"s,     // an indefinite block not ended by LF
    };
    for (const std::string& bytes : cut) {
        SCOPED_TRACE(bytes);
        ProtocolSession session;
        EXPECT_EQ(session.Send(bytes), "");
        // EndOfInput drops the unterminated message, so none of its commands reaches the
        // instrument and no answer appears.
        session.connection.EndOfInput();
        EXPECT_EQ(session.instrument.BatchCount(), 0u);
        EXPECT_EQ(session.connection.Output(), "");
    }
}

TEST(ScpiProtocol, RefusedBatchChangesNothing) {
    ProtocolSession session;
    session.instrument.Refuse("board 0 cannot start: it is gone");
    // Refuse makes Apply fail, so neither OUTP ON nor FREQ 200 is kept, and the next message reads
    // the defaults 0 and 1000.
    EXPECT_EQ(session.Send("OUTP ON;FREQ 200\nOUTP?;FREQ?\n"), "0;1000\n");
    // The refusal text becomes the detail of a -200 execution error.
    EXPECT_EQ(session.Send("SYST:ERR?\n"), "-200,\"Execution error;board 0 cannot start: it is gone\"\n");
    // A stream that stopped by itself turns the outputs off in the shared settings.
    session.instrument.Refuse(std::nullopt);
    session.Send("OUTP ON\n");
    // After this failure event, the shared settings show the output off, and the queued error
    // carries the positive code 3 with the event's text.
    session.instrument.Fail({scpi::DeviceEvent::Kind::kStreamingThreadException, "bad_alloc", true});
    EXPECT_EQ(session.Send("OUTP?;:SYST:ERR?\n"), "0;3,\"Streaming thread failed;bad_alloc\"\n");
}

TEST(ScpiProtocol, SettingsAreSharedStatusIsNot) {
    ProtocolSession session;
    scpi::Connection other(session.service);
    // BOGUS keeps the whole first message from running, so only FREQ 123 lands in the shared
    // settings.
    session.Send("FREQ 321;BOGUS\nFREQ 123\n");
    other.Receive("FREQ?;:SYST:ERR:COUN?\n");
    // The other connection reads the shared 123 but has no error of its own; the -113 stays in the
    // sender's queue alone.
    EXPECT_EQ(other.Output(), "123;0\n");
    EXPECT_EQ(session.Send("SYST:ERR:COUN?\n"), "1\n");
}

}  // namespace
}  // namespace scpi_test
