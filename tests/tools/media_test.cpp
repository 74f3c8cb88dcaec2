// SPDX-License-Identifier: Apache-2.0
// tests/tools/media_test.cpp - real clips through vx capture and vx record, and what they refuse.
#include <arpa/inet.h>
#include <sched.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "media_clip.h"
#include "support/ipc_keys.h"
#include "support/temp_root.h"
#include "support/wait_for.h"
#include "test_writer.h"
#include "vx_process.h"

namespace {

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HasFfmpeg()) {
            GTEST_SKIP() << "ffmpeg and ffprobe make and judge the clips; script/bootstrap installs them";
        }
    }

    std::string Path(const std::string& name) const { return (m_root.Path() / name).string(); }
    std::string VideoKey() const { return std::to_string(m_videoKeys.First()); }
    std::string AudioKey() const { return std::to_string(m_audioKeys.First()); }

    std::string Clip(const std::string& arguments, const std::string& name) const
    {
        EXPECT_EQ(MakeClip(arguments, Path(name)), "");
        return Path(name);
    }
    std::string ShortClip() const
    {
        return Clip("-f lavfi -i testsrc2=size=320x240:rate=25 -t 3 -c:v libx264 -preset ultrafast -g 25",
                    "short.mp4");
    }

    /// Whether the last slot of the FIFO is there: capture makes it last.
    static bool IsMade(const IpcKeys& keys) { return ::shmget(keys.First() + 30, 0, 0) >= 0; }
    std::uintmax_t Size(const std::string& path) const
    {
        return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
    }

    TempRoot m_root;
    IpcKeys m_videoKeys;
    IpcKeys m_audioKeys;
};

/// Largest difference between the distances of two lists of times: 0 if one is the other, moved.
double Drift(const std::string& a, const std::string& b)
{
    std::istringstream inA(a);
    std::istringstream inB(b);
    double first[2] = {NAN, NAN};
    double drift = 0;
    double timesA[2];
    double timesB[2];
    while (inA >> timesA[0] >> timesA[1] && inB >> timesB[0] >> timesB[1]) {
        for (int i = 0; i < 2; ++i) {
            first[i] = std::isnan(first[i]) ? timesB[i] - timesA[i] : first[i];
            drift = std::max(drift, std::abs(timesB[i] - timesA[i] - first[i]));
        }
    }
    return inA.eof() ? drift : INFINITY;
}

struct RoundTripCase {
    const char* what;
    const char* arguments;
    const char* clip;
    const char* codec;
    bool audio;
    const char* out;
};

class RoundTripTest : public MediaTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Catches: a packet that is lost, doubled or changed between the source and the recording; time stamps that
// are not the source's (reordered pictures above all); files that a decoder complains of.
TEST_P(RoundTripTest, RecordingHasTheSourcesPacketsAndTimes)
{
    const RoundTripCase& what = GetParam();
    const std::string source = Clip(what.arguments, what.clip);
    const std::string out = Path(what.out);
    std::vector<std::string> record = {"record", out, "--key", VideoKey(), "--once", "--json"};
    std::vector<std::string> capture = {
        "capture", source,       "--key",        VideoKey(), "--wait-readers",
        "1",       "--prefault", "--entry-size", "4K",       "--json"}; // slots grow on the way
    if (what.audio) {
        record.insert(record.end(), {"--audio-key", AudioKey()});
        capture.insert(capture.end(), {"--audio-key", AudioKey()});
    }
    VxProcess recorder(record);
    VxProcess writer(capture);
    const VxResult written = writer.Finish(60000, 0);
    const VxResult recorded = recorder.Finish(30000, 0);
    EXPECT_EQ(ParseJson(written.out)["video"]["frames"], ParseJson(recorded.out)["video"]["written"]);
    EXPECT_EQ(PacketHashes(source, "v", what.codec), PacketHashes(out, "v", what.codec));
    EXPECT_LT(Drift(PacketTimes(source, "v"), PacketTimes(out, "v")), 0.0001);
    if (what.audio) {
        EXPECT_EQ(PacketHashes(source, "a"), PacketHashes(out, "a"));
        EXPECT_LT(Drift(PacketTimes(source, "a"), PacketTimes(out, "a")), 0.0002);
    }
    EXPECT_EQ(DecodeComplaints(out), "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RoundTripTest,
    ::testing::Values(
        RoundTripCase{
            "H264ReorderedWithAac",
            "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 3 -c:v libx264 -preset veryfast "
            "-bf 3 -g 25 -c:a aac",
            "a.mp4", "h264", true, "a.out.mp4"},
        RoundTripCase{
            "H265WithoutSound",
            "-f lavfi -i testsrc2=size=320x240:rate=30 -t 2 -c:v libx265 -preset ultrafast -x265-params "
            "log-level=none:keyint=15:bframes=3",
            "b.mp4", "hevc", false, "b.out.mp4"},
        RoundTripCase{
            "AlawInQuickTime",
            "-f lavfi -i testsrc2=size=320x240:rate=15 -f lavfi -i sine=sample_rate=8000 -t 2 -c:v libx264 "
            "-preset ultrafast -g 15 -c:a pcm_alaw",
            "c.mov", "h264", true, "c.out.mov"},
        RoundTripCase{
            "FramesAboveOneMebibyte",
            "-f rawvideo -pix_fmt yuv420p -s 1280x720 -framerate 4 -i /dev/urandom -frames:v 4 -c:v libx264 "
            "-preset ultrafast -qp 10 -g 2",
            "d.mp4", "h264", false, "d.out.mp4"}),
    [](const auto& kind) { return std::string(kind.param.what); });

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
        EXPECT_GT(std::stoi(Shell("ffprobe -v error -count_packets -select_streams v -show_entries "
                                  "stream=nb_read_packets -of csv=p=0 " +
                                  out)),
                  20);
        std::filesystem::remove(out);
    }
}

// Catches: segments that do not start at a key frame or share a name; frames lost or doubled at a cut.
TEST_F(MediaTest, SegmentsAreCutAtKeyFramesAndLoseNothing)
{
    const std::string source = ShortClip();
    std::filesystem::create_directory(Path("rec"));
    VxProcess recorder(
        {"record", "--dir", Path("rec"), "--segment", "1", "--key", VideoKey(), "--once", "--json"});
    VxProcess writer({"capture", source, "--key", VideoKey(), "--wait-readers", "1"});
    writer.Finish(30000, 0);
    EXPECT_EQ(ParseJson(recorder.Finish(30000, 0).out)["segments"].asInt(), 3);
    std::string hashes;
    std::istringstream names(Shell("ls " + Path("rec") + " | sort -V"));
    for (std::string name; std::getline(names, name);) {
        hashes += PacketHashes(Path("rec") + "/" + name, "v", "h264");
        EXPECT_EQ(DecodeComplaints(Path("rec") + "/" + name), "");
    }
    EXPECT_EQ(hashes, PacketHashes(source, "v", "h264"));
}

/// A web server that answers the n-th connection with the n-th text, then closes it; an empty text is no answer
/// at all. Notes when each connection came.
class ClosingServer {
public:
    explicit ClosingServer(std::vector<std::string> answers)
    {
        sockaddr_in address{AF_INET, 0, {htonl(INADDR_LOOPBACK)}, {}};
        socklen_t size = sizeof address;
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        const timeval patience{30, 0}; // for accept(): who does not come is not waited for
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        ::listen(m_socket, 8);
        m_port = ntohs(address.sin_port);
        m_thread = std::jthread([this, answers = std::move(answers)] { Serve(answers); });
    }
    ~ClosingServer()
    {
        ::shutdown(m_socket, SHUT_RDWR); // whom accept() keeps goes on
        m_thread.join();
        ::close(m_socket);
    }

    std::string Port() const { return std::to_string(m_port); }

    /// Waits for the last answer. @return seconds between one connection and the next.
    std::vector<double> Gaps()
    {
        m_thread.join();
        m_thread = std::jthread([] {});
        std::vector<double> gaps;
        for (std::size_t i = 1; i < m_times.size(); ++i) {
            gaps.push_back(std::chrono::duration<double>(m_times[i] - m_times[i - 1]).count());
        }
        return gaps;
    }

private:
    void Serve(const std::vector<std::string>& answers)
    {
        for (const std::string& answer : answers) {
            const int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            m_times.push_back(std::chrono::steady_clock::now());
            char request[4096];
            if (client < 0 || ::read(client, request, sizeof request) <= 0) {
                return;
            }
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t step = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                sent = step > 0 ? sent + static_cast<std::size_t>(step) : answer.size();
            }
            ::close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    std::jthread m_thread;
};

// Catches: a server that goes away ending the capture, or costing its readers their FIFO; a camera that is away
// and asked again at once, for ever.
TEST_F(MediaTest, ReconnectsWithGrowingPausesAndItsReadersStay)
{
    const std::string source = Clip(
        "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v libx264 -preset ultrafast -g 25", "live.ts");
    std::ostringstream answer;
    answer << "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n" << std::ifstream(source).rdbuf();
    ClosingServer server({answer.str(), "", "HTTP/1.0 404 Not Found\r\n\r\n", answer.str()});
    VxProcess recorder({"record", Path("net.mp4"), "--key", VideoKey(), "--duration", "3", "--json"});
    VxProcess writer({"capture", "http://127.0.0.1:" + server.Port() + "/live.ts", "--key", VideoKey(),
                      "--wait-readers", "1", "--json"});
    const std::vector<double> gaps = server.Gaps();
    const VxResult recorded = recorder.Finish(20000, 0);
    const VxResult written = writer.End();
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_GE(gaps[1], 1.9); // after the first failure, two seconds; before it the clip's own time and one
    EXPECT_GE(gaps[2], 3.9);
    EXPECT_GE(ParseJson(written.out)["reconnects"].asInt(), 1) << written.err;
    EXPECT_EQ(ParseJson(recorded.out)["video"]["attached"].asInt(), 1) << recorded.err;
    EXPECT_EQ(ParseJson(recorded.out)["segments"].asInt(), 1) << recorded.err;
    EXPECT_EQ(DecodeComplaints(Path("net.mp4")), "");
}

// Catches: packets of a camera's own protocol that are cut in another way than those of files, or lost: what was
// received while the source was looked at is more than a ring holds.
TEST_F(MediaTest, AnRtspSourceIsRecordedPacketByPacket)
{
    const std::string source = ShortClip();
    const std::string address = "rtsp://127.0.0.1:" + ClosingServer({}).Port() + "/camera"; // a free port
    const std::string out = Path("rtsp.mp4");
    VxProcess recorder({"record", out, "--key", VideoKey()});
    VxProcess writer({"capture", address, "--input-option", "rtsp_flags=listen", "--key", VideoKey(),
                      "--wait-readers", "1"});
    std::string problem = "not tried";
    for (int i = 0; i < 100 && !problem.empty(); ++i) {
        ::usleep(100000); // until capture listens
        problem = Shell("ffmpeg -nostdin -v error -re -i " + source +
                        " -c copy -f rtsp -rtsp_transport tcp " + address);
    }
    EXPECT_EQ(problem, "");
    ::usleep(300000);
    const std::string said = writer.End().err + recorder.End().err;
    EXPECT_EQ(PacketHashes(out, "v", "h264"), PacketHashes(source, "v", "h264")) << said;
}

// Catches: a frame that no slot can hold ending the capture, or left out without a word.
TEST_F(MediaTest, AFrameOfFourMebibytesIsLeftOutAndSaid)
{
    const std::string source = Clip("-f rawvideo -pix_fmt yuv420p -s 2560x1440 -framerate 4 -i /dev/urandom "
                                    "-frames:v 2 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p",
                                    "huge.mp4");
    const VxResult result = ExpectVx({"capture", source, "--key", VideoKey(), "--fast", "--json"}, 0,
                                     "lower the source's bit rate");
    EXPECT_GE(ParseJson(result.out)["video"]["refused"].asInt(), 1) << result.out;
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

// Catches: a transport stream that lacks the sound or its time stamps, or that players complain of.
TEST_F(MediaTest, CatGivesATransportStreamOfPictureAndSound)
{
    const std::string source =
        Clip("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 3 -c:v libx264 "
             "-preset ultrafast -bf 2 -g 25 -c:a aac",
             "both.mp4");
    VxProcess writer(
        {"capture", source, "--key", VideoKey(), "--audio-key", AudioKey(), "--wait-readers", "1"});
    const std::string out = Path("both.ts");
    const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_TRUE(WaitFor([this] { return IsMade(m_audioKeys); })); // so both FIFOs are there
    VxProcess({"fifo", "cat", VideoKey(), "--ts", "--audio-key", AudioKey(), "--wait"}, file)
        .Finish(20000, 0);
    ::close(file);
    writer.Finish(20000, 0);
    EXPECT_EQ(PacketHashes(out, "v", "h264"), PacketHashes(source, "v", "h264"));
    EXPECT_LT(Drift(PacketTimes(source, "v"), PacketTimes(out, "v")), 0.0001);
    EXPECT_GE(
        Shell("ffprobe -v error -count_packets -select_streams a -show_entries stream=nb_read_packets -of "
              "csv=p=0 " +
              out),
        "120");
    EXPECT_EQ(DecodeComplaints(out), "");
}

// Catches: a change of the resolution that readers never learn of, or that ends up in one file with the old
// one.
TEST_F(MediaTest, ANewResolutionIsAnnouncedAndStartsANewFile)
{
    const std::string large =
        Clip("-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 -preset ultrafast", "l.h264");
    const std::string small =
        Clip("-f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -c:v libx264 -preset ultrafast", "s.h264");
    Shell("cat " + large + " " + small + " > " + Path("both.h264"));
    VxProcess recorder({"record", Path("res.mp4"), "--key", VideoKey(), "--once"});
    VxProcess writer({"capture", Path("both.h264"), "--key", VideoKey(), "--wait-readers", "1"});
    writer.Finish(20000, 0);
    recorder.Finish(20000, 0);
    const std::string size =
        "ffprobe -v error -show_entries stream=width,height,nb_read_packets -count_packets -of csv=p=0 ";
    EXPECT_EQ(Shell(size + Path("res.mp4")), "320,240,25\n");
    EXPECT_EQ(Shell(size + Path("res-1.mp4")), "160,120,25\n");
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
