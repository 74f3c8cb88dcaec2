// SPDX-License-Identifier: Apache-2.0
// tests/tools/media_fault_test.cpp - vx capture and vx record when somebody dies, goes away, refuses or has the wrong FIFO.
#include <sched.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "media_fixture.h"

namespace {

// Catches: a recording that needs its end to be playable; leftovers of a killed capture that stop the next
// one; segments that a clean end leaves behind; a signal that is no clean end.
TEST_F(MediaTest, EndedByASignalTheRecordingPlaysAndARestartWorks)
{
    const std::string source = ShortClip();
    for (const int signal : {SIGKILL, SIGTERM, SIGKILL, SIGINT}) {
        const std::string out = Path("ended.mp4");
        VxProcess recorder({"record", out, "--key", VideoKey()});
        VxProcess writer({"capture", source, "--key", VideoKey(), "--loop", "--wait-readers", "1"});
        EXPECT_TRUE(WaitFor([&] { return Size(out) >= 60000; })); // it grows by a fragment a second
        recorder.Signal(signal);
        writer.Signal(signal);
        for (VxProcess* const pProcess : {&writer, &recorder}) {
            const VxResult ended = pProcess->Finish();
            EXPECT_EQ(ended.signal, signal == SIGKILL ? SIGKILL : 0) << ended.err;
            EXPECT_EQ(ended.exitCode, signal == SIGKILL ? -1 : 0) << ended.err;
        }
        EXPECT_EQ(m_videoKeys.Used(false) > 0, signal == SIGKILL);
        ExpectVx({"record", Path("old.mp4"), "--key", VideoKey(), "--wait", "0"}, 3); // nothing of now
        EXPECT_EQ(DecodeComplaints(out), "");
        EXPECT_GT(PacketCount(out, "v"), 20);
        std::filesystem::remove(out);
    }
}

// Catches: a recorder that stays with the FIFO of a killed capture, or frozen behind the ring; losses that are not
// told; pictures behind a gap whose references are missing.
TEST_F(MediaTest, ARecorderOutlivesItsCaptureAndAFreeze)
{
    const std::string source = ShortClip();
    const std::vector<std::string> capture = {"capture", source, "--key", VideoKey(), "--loop", "--json"};
    const std::string out = Path("long.mp4");
    const auto grownBy = [&](std::uintmax_t bytes) {
        const std::uintmax_t before = Size(out);
        return WaitFor([&] { return Size(out) >= before + bytes; });
    };
    VxProcess recorder({"record", out, "--key", VideoKey(), "--json"});
    {
        VxProcess killed(capture);
        EXPECT_TRUE(grownBy(60000));
        killed.Signal(SIGKILL);
        killed.Finish();
    }
    VxProcess writer(capture);
    EXPECT_TRUE(grownBy(60000));
    recorder.Signal(SIGSTOP);
    ::sleep(2); // fifty frames, in a ring of thirty
    recorder.Signal(SIGCONT);
    EXPECT_TRUE(grownBy(60000));
    const VxResult recorded = recorder.End();
    writer.End();
    const Json::Value video = ParseJson(recorded.out)["video"];
    EXPECT_EQ(video["attached"], 2);
    EXPECT_GE(video["jumps"], 1);
    EXPECT_GE(video["lost"], 19);
    EXPECT_NE(recorded.err.find(" lost"), std::string::npos) << recorded.err;
    EXPECT_EQ(DecodeComplaints(out), "");
}

// Catches: a refusal that hangs (the library tries without limit), says nothing useful, or has the wrong exit
// code.
TEST_F(MediaTest, RefusesWhatCannotWork)
{
    const std::string source = ShortClip();
    const std::string sound = Clip("-f lavfi -i sine -t 1 -c:a libmp3lame", "sound.mp3");
    const std::string odd = Clip("-f lavfi -i testsrc2=size=64x64:rate=5 -t 1 -c:v mpeg4", "odd.mp4");
    std::ofstream(Path("text.mp4")) << "no media at all\n";
    const std::string cut = Path("cut.mp4");
    Shell("ffmpeg -v error -i " + source + " -c copy -movflags +faststart " + cut + " && truncate -s -5000 " +
          cut);
    const std::vector<VxUse> uses = {
        {{"capture", Path("missing.mp4"), "--key", VideoKey()}, 3, "No such file"},
        {{"capture", m_root.Path().string(), "--key", VideoKey()}, 3, "is a folder"},
        {{"capture", Path("text.mp4"), "--key", VideoKey()}, 1, "cannot open"},
        {{"capture", cut, "--key", VideoKey(), "--fast"}, 1, "damaged packets: "},
        {{"capture", "lavfi:nonsense", "--key", VideoKey()}, 1, "graph"},
        {{"capture", sound, "--key", VideoKey()}, 1, "no video track"},
        {{"capture", odd, "--key", VideoKey()}, 1, "it can name H.264"},
        {{"capture", sound, "--audio-key", AudioKey()}, 1, "is mp3"},
        {{"capture", source}, 2, "--key"},
        {{"capture", source, "--key", "-5"}, 2, "negative"},
        {{"capture", source, "--key", "1000", "--audio-key", "1030"}, 2, "31 apart"},
        {{"capture", "http://me:secret@127.0.0.1:9/", "--key", VideoKey()},
         3,
         "http://me:***@127.0.0.1:9/: "},
        {{"record", source, "--key", VideoKey()}, 4, "exists"},
        {{"record", Path("none.mp4"), "--key", VideoKey(), "--wait", "0"}, 3, "no frame"},
        {{"record", Path("no/such/out.mp4"), "--key", VideoKey()}, 3, "cannot be made"},
    };
    ExpectUses(uses);
    EXPECT_EQ(m_videoKeys.Used(false) + m_audioKeys.Used(false), 0);
    ::setenv("VX_ROOT", source.c_str(), 1); // a reader that never gets a frame, for want of the shared record
    ExpectUses({{{"record", Path("blind.mp4"), "--key", VideoKey()}, 3, "shmcommon: this user can neither"}});
    ::setenv("VX_ROOT", m_root.Path().c_str(), 1);
}

// Catches: a capture that goes on for months into a FIFO that no reader can come to; segments left because the
// header no longer says where they are.
TEST_F(MediaTest, AFifoThatSomebodyRemovedOrWroteOverIsMadeAnew)
{
    VxProcess writer({"capture", ShortClip(), "--key", VideoKey(), "--loop"});
    VxProcess recorder({"record", Path("anew.mp4"), "--key", VideoKey(), "--json"});
    const int key = m_videoKeys.First();
    int before = -1;
    const auto awaitReader = [&] { // of a FIFO that was not there before
        for (int i = 0; i < 2000; ++i, ::usleep(10000)) {
            ShmFifoReader reader;
            if (::shmget(key, 0, 0) != before && reader.Init(key, false) == 0 &&
                reader.GetFifo()->GetConnectCnt() > 0) {
                before = ::shmget(key, 0, 0);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(awaitReader());
    ::shmctl(before, IPC_RMID, nullptr);
    ASSERT_TRUE(awaitReader());
    void* const pHeader = ::shmat(before, nullptr, 0);
    std::memset(pHeader, 0x5a, sizeof(ShmStreamFifo));
    ::shmdt(pHeader);
    ASSERT_TRUE(awaitReader());
    writer.Signal(SIGTERM);
    EXPECT_EQ(writer.Finish().exitCode, 0);
    EXPECT_EQ(m_videoKeys.Used(false), 0);
    recorder.Signal(SIGTERM);
    EXPECT_EQ(ParseJson(recorder.Finish().out)["video"]["attached"], 3);
}

// Catches: a recorder that reads on for ever what can never be recorded, or hangs or leaves half a file when it
// finds that out only after it has started.
TEST_F(MediaTest, AFifoOfTheOtherKindIsToldAtOnceAndLeavesNoFile)
{
    const auto make = [](ShmFifoHandler& handler, const IpcKeys& keys, const char* codec) {
        ShmStreamFifo* const pFifo = handler.GetStreamFifo(keys.First(), 4096, 10);
        pFifo->SetCodec(codec);
        pFifo->SetResolution(64, 64);
        WriteTestFrame(*pFifo, 0);
    };
    const std::string out = Path("wrong.mp4");
    const std::vector<std::string> args = {"record", out, "--key", VideoKey(), "--audio-key", AudioKey()};
    const struct {
        const char* codecs[2];
        bool before; ///< whether the FIFOs are there before the recorder
        int exitCode;
        const char* says;
    } cases[] = {
        {{"PCMA", "PCMA"}, true, 2, "give it as --audio-key"},
        {{"MPEG4-GENERIC", "PCMA"}, false, 2, "give it as --audio-key"},
        {{"H264", "H265"}, true, 2, "give it as --key"},
        {{"H264", "H264"}, false, 2, "give it as --key"},
        {{"H264", "OPUS"}, false, 1, "PCMU can be recorded"},
    };
    for (const auto& wrong : cases) {
        ShmFifoHandler handlers[2];
        std::optional<VxProcess> recorder;
        if (!wrong.before) {
            recorder.emplace(args);
            ::usleep(100000); // either way the outcome is the same; this way it has started
        }
        make(handlers[0], m_videoKeys, wrong.codecs[0]);
        make(handlers[1], m_audioKeys, wrong.codecs[1]);
        const VxResult result = recorder ? recorder->Finish() : RunVx(args);
        EXPECT_EQ(result.exitCode, wrong.exitCode) << result.err;
        EXPECT_NE(result.err.find(wrong.says), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Catches: a limit of the kernel that nobody names; half a FIFO, or segments left, because of one; a frame for which
// there is no memory ending the capture.
TEST_F(MediaTest, LimitsOfTheKernelAreNamedAndSurvived)
{
    const std::string source = ShortClip();
    const struct {
        const char* limit;
        const char* value;
        const char* entrySize;
        int exitCode;
        const char* says;
    } cases[] = {{"shmmni", "20", "1K", 3, "20 segments"},
                 {"shmmax", "100000", "128K", 3, "100000 bytes in a segment"},
                 {"shmall", "100", "128K", 3, "100 pages"},
                 {"shmall", "40", "1K", 0, "a frame is lost"}};
    for (const auto& reached : cases) {
        ChildProcess box([&](Channel&) {
            if (::unshare(CLONE_NEWIPC) != 0 ||
                !(std::ofstream(std::string("/proc/sys/kernel/") + reached.limit)
                  << reached.value << std::flush)) {
                return 77;
            }
            const VxResult result = RunVx(
                {"capture", source, "--key", VideoKey(), "--entry-size", reached.entrySize, "--slots", "30"});
            const bool told = result.err.find(reached.says) != std::string::npos;
            if (!told || result.exitCode != reached.exitCode) {
                std::fprintf(stderr, "exit code %d: %s", result.exitCode, result.err.c_str());
                return 1;
            }
            return m_videoKeys.Used(false) == 0 ? 0 : 2;
        });
        const int outcome = box.Wait();
        if (outcome == 77) {
            GTEST_SKIP() << "this user may not have limits of its own (unshare, sysctl)";
        }
        EXPECT_EQ(outcome, 0) << reached.limit << " " << reached.value;
    }
}

// Catches: a capture that removes the segments of a stranger or of a live capture.
TEST_F(MediaTest, LeavesAloneWhatIsNotItsOwn)
{
    const std::string source = ShortClip();
    const int foreign = ::shmget(m_videoKeys.First() + 3, 12345, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(foreign, 0);
    ExpectVx({"capture", source, "--key", VideoKey()}, 4, "ipcrm");
    EXPECT_EQ(::shmget(m_videoKeys.First() + 3, 0, 0), foreign);
    ::shmctl(foreign, IPC_RMID, nullptr);
    ASSERT_GE(::shmget(m_videoKeys.First(), 12345, IPC_CREAT | IPC_EXCL | 0600), 0);
    ExpectVx({"record", Path("no.mp4"), "--key", VideoKey()}, 3, "no FIFO that this build can read");
    if (::geteuid() == 0) { // another user's, seen by one who may do nothing about it
        const std::string asNobody =
            "VX_LOG_STDERR=1 setpriv --reuid=65534 --clear-groups timeout 10 " VX_PROGRAM;
        const std::string key = " --key " + VideoKey();
        EXPECT_NE(Shell(asNobody + " capture lavfi:testsrc2 " + key).find("[exit 4]"), std::string::npos);
        EXPECT_NE(Shell(asNobody + " record /tmp/none.mp4" + key).find("[exit 3]"), std::string::npos);
    }
    m_videoKeys.Used(true);

    VxProcess live({"capture", source, "--key", VideoKey(), "--loop"});
    EXPECT_TRUE(WaitFor([this] { return IsMade(m_videoKeys); }));
    ExpectVx({"capture", source, "--key", VideoKey()}, 4, "is written by process");
    live.End();
}

} // namespace
