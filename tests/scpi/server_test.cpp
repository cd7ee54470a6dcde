// The server on loopback with the fake instrument: many connections and hostile ones. The server runs on
// a thread of its own in this process, so the process's open files and memory are the server's too.
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "scpi/scpi_server.h"
#include "tests/scpi/fake_instrument.h"
#include "tests/scpi/socket_client.h"

namespace scpi_test {
namespace {

const std::string kIdentity = "dacstream,Virtual DAC 0,0,0.2.0";

// AddressSanitizer keeps freed memory in quarantine, by design: there resident memory says nothing of the
// server's, and its leak check stands in for the comparison.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryMeans = false;
#else
constexpr bool kResidentMemoryMeans = true;
#endif

class ScpiServer : public ::testing::Test {
  protected:
    void SetUp() override {
        port = server.Listen(service, {"127.0.0.1", 0});
        thread = std::thread([this] { server.Run(); });
    }
    void TearDown() override {
        server.RequestStop();
        thread.join();
    }
    bool LogHas(const std::string& text) {
        std::lock_guard lock(logMutex);
        for (const std::string& line : log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    FakeInstrument instrument;
    scpi::InstrumentService service{instrument, {-1, 1}, "0.2.0"};
    std::mutex logMutex;
    std::vector<std::string> log;
    scpi::Server server{[this](const std::string& line) {
        std::lock_guard lock(logMutex);
        log.push_back(line);
    }};
    std::uint16_t port = 0;
    std::thread thread;
};

TEST_F(ScpiServer, AnswersPerConnectionInOrder) {
    SocketClient first(port);
    SocketClient second(port);
    ASSERT_TRUE(first.Connected() && second.Connected());
    // A message in pieces is answered once whole; errors stay with their connection.
    ASSERT_TRUE(first.Send("*ID"));
    ASSERT_TRUE(second.Send("BOGUS\nSOUR2:FREQ 200;FREQ?\n"));
    EXPECT_EQ(second.ReadLine(), "200");
    ASSERT_TRUE(first.Send("N?;:SOUR2:FREQ?\r\n"));
    EXPECT_EQ(first.ReadLine(), kIdentity + ";200");
    ASSERT_TRUE(first.Send("SYST:ERR:COUN?\n"));
    ASSERT_TRUE(second.Send("SYST:ERR:COUN?\n"));
    EXPECT_EQ(first.ReadLine(), "0");
    EXPECT_EQ(second.ReadLine(), "1");
    EXPECT_TRUE(LogHas("connection 1 from 127.0.0.1:"));
    EXPECT_TRUE(LogHas("opened"));
    first.Close();
    EXPECT_TRUE(
        Eventually([&] { return LogHas("connection 1 from") && LogHas("closed: the client ended it"); }));
}

TEST_F(ScpiServer, IndefiniteBlockEndsWithTheClientsSending) {
    SocketClient client(port);
    ASSERT_TRUE(client.Send(std::string("DATA:ARB #0\x0a\x00\x0a\x0a\n", 16)));
    ASSERT_TRUE(client.Send("*IDN?\n"));  // block data too: the block runs to the end
    client.EndSending();
    EXPECT_EQ(client.ReadLine(), "");
    EXPECT_TRUE(client.ended());
    ASSERT_TRUE(Eventually([&] { return instrument.BatchCount() == 1; }));
    const auto samples = instrument.Batches()[0].channels[0]->arbitrary;
    EXPECT_EQ(samples->size(), 5u);  // 0a 00 0a 0a, "\n*IDN?" and the block's last byte
}

TEST_F(ScpiServer, ThousandConnectDisconnectCycles) {
    const std::size_t filesBefore = OpenFileCount();
    for (int cycle = 0; cycle < 1000; ++cycle) {
        SocketClient client(port);
        ASSERT_TRUE(client.Connected()) << cycle;
        switch (cycle % 3) {
            case 0:
                ASSERT_TRUE(client.Send("*IDN?\n"));
                ASSERT_EQ(client.ReadLine(), kIdentity) << cycle;
                break;
            case 1:
                client.Send("OUTP ON;FREQ 1");
                break;  // cut off: nothing applied
            case 2:
                break;
        }
        client.Close();
        // At most the limit are open at once: each is let go before the next.
        ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 0; })) << cycle;
    }
    EXPECT_EQ(OpenFileCount(), filesBefore);
    EXPECT_EQ(instrument.BatchCount(), 0u);
}

TEST_F(ScpiServer, EightClientsAtOnceTheNinthRefused) {
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<SocketClient>(port));
        ASSERT_TRUE(clients.back()->Send("*IDN?\n"));
        ASSERT_EQ(clients.back()->ReadLine(), kIdentity);
    }
    SocketClient ninth(port);
    ASSERT_TRUE(ninth.Connected());
    ninth.Send("*IDN?\n");
    EXPECT_EQ(ninth.ReadLine(), "dacstream: 8 connections are open, the most served; closing this one");
    EXPECT_EQ(ninth.ReadLine(), "");
    EXPECT_TRUE(ninth.ended());
    EXPECT_TRUE(LogHas("refused: 8 are open"));
    for (auto& client : clients) {
        ASSERT_TRUE(client->Send("*STB?\n"));
        EXPECT_EQ(client->ReadLine(), "0");
    }
    // One leaves, another comes in.
    clients.pop_back();
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 7; }));
    SocketClient next(port);
    ASSERT_TRUE(next.Send("*TST?\n"));
    EXPECT_EQ(next.ReadLine(), "0");
}

TEST_F(ScpiServer, HundredClientsLeaveInTheMiddleOfA16MiBBlock) {
    const std::size_t blockBytes = std::size_t{16} << 20;
    const std::string data(blockBytes, '\x5a');
    const auto leaveMidBlock = [&](int client) {
        SocketClient sender(port);
        if (!sender.Connected()) return;
        std::mt19937 random(static_cast<unsigned>(client));
        sender.Send("SOUR2:FUNC ARB;DATA:ARB #8" + std::to_string(blockBytes));
        sender.Send(std::string_view(data).substr(0, random() % blockBytes));
    };
    const std::size_t filesBefore = OpenFileCount();
    std::size_t residentAfterFirst = 0;
    // Four at a time, so several blocks are half taken at once.
    for (int wave = 0; wave < 25; ++wave) {
        std::vector<std::thread> senders;
        for (int i = 0; i < 4; ++i) senders.emplace_back(leaveMidBlock, wave * 4 + i);
        for (auto& sender : senders) sender.join();
        ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 0; }));
        if (wave == 2) residentAfterFirst = ResidentKiB();
    }
    EXPECT_EQ(instrument.BatchCount(), 0u);
    EXPECT_EQ(OpenFileCount(), filesBefore);
    // Flat: what the first waves took is reused, not added to. (Each block in progress holds its bytes.)
    if (kResidentMemoryMeans) {
        EXPECT_LT(ResidentKiB(), residentAfterFirst + 64 * 1024);
    }
    // A whole one is taken.
    SocketClient sender(port);
    ASSERT_TRUE(sender.Send("SOUR2:FUNC ARB;DATA:ARB #8" + std::to_string(blockBytes)));
    ASSERT_TRUE(sender.Send(data));
    ASSERT_TRUE(sender.Send("\n*OPC?\n"));
    EXPECT_EQ(sender.ReadLine(), "1");
    ASSERT_EQ(instrument.BatchCount(), 1u);
    EXPECT_EQ(instrument.Batches()[0].channels[1]->arbitrary->size(), blockBytes / 2);
}

TEST_F(ScpiServer, AClientThatNeverReadsIsClosedAndHoldsUpNoOne) {
    SocketClient other(port);
    ASSERT_TRUE(other.Send("*IDN?\n"));
    ASSERT_EQ(other.ReadLine(), kIdentity);
    const std::size_t filesBefore = OpenFileCount();
    const std::size_t residentBefore = ResidentKiB();
    std::thread flood([&] {
        SocketClient silent(port);
        std::string queries;
        for (int i = 0; i < 10000; ++i) queries += "*IDN?\n";
        // Sends until the server closes it; never reads.
        while (silent.Send(queries)) {
        }
    });
    // Meanwhile the other client is answered at once, again and again.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(other.Send("*IDN?;*TST?\n"));
        ASSERT_EQ(other.ReadLine(), kIdentity + ";0");
    }
    flood.join();
    ASSERT_TRUE(Eventually([&] { return server.OpenConnections() == 1; }));
    EXPECT_TRUE(LogHas("bytes of answers unread, more than 1048576"));
    EXPECT_EQ(OpenFileCount(), filesBefore);
    if (kResidentMemoryMeans) {
        EXPECT_LT(ResidentKiB(), residentBefore + 16 * 1024);
    }
    ASSERT_TRUE(other.Send("*TST?\n"));
    EXPECT_EQ(other.ReadLine(), "0");
}

TEST_F(ScpiServer, ListensOnIpv6Loopback) {
    std::uint16_t v6Port = 0;
    try {
        // The server's loop is running: a second server serves ::1 for this test.
        scpi::Server second([](const std::string&) {});
        v6Port = second.Listen(service, {"::1", 0});
        std::thread running([&] { second.Run(); });
        SocketClient client(v6Port, true);
        const bool connected = client.Connected();
        if (connected) {
            client.Send("*TST?\n");
            EXPECT_EQ(client.ReadLine(), "0");
        }
        second.RequestStop();
        running.join();
        if (!connected) GTEST_SKIP() << "no IPv6 loopback here";
    } catch (const std::system_error& error) {
        GTEST_SKIP() << error.what();
    }
}

TEST(ScpiListenAddress, Parsing) {
    const std::pair<std::string, std::string> good[] = {
        {"127.0.0.1", "127.0.0.1:5025"}, {"127.0.0.1:6000", "127.0.0.1:6000"},
        {"::1", "[::1]:5025"},           {"[::1]:6001", "[::1]:6001"},
        {"[::]", "[::]:5025"},           {"0.0.0.0:0", "0.0.0.0:0"},
        {"localhost:7", "localhost:7"},
    };
    std::string error;
    for (const auto& [text, address] : good) {
        const auto parsed = scpi::ParseListenAddress(text, error);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->Text(), address);
    }
    for (const char* bad :
         {"", ":5025", "127.0.0.1:", "127.0.0.1:65536", "127.0.0.1:x", "[::1", "[::1]5025", "[]:1"}) {
        EXPECT_FALSE(scpi::ParseListenAddress(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace scpi_test
