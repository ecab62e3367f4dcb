/*
 * Builds small camera-card trees for tests and collects what HDFUtility reports about the files in
 * them. An AVCHD clip starts as one cached H.264 stream; a maker's timecode SEI goes in ahead of
 * its first picture, ffmpeg wraps the result into a transport stream, and the stream's program
 * tables may then be patched in place. The probes wrap a callback in a future so that a test can
 * wait for a plain number. The rest copies, renames and writes the files around the clips.
 */
#include "CardFixtures.h"

#include "FormatFixtures.h"

#include "support/RunFFmpeg.h"
#include "formats/HDFUtility.h"

#include <fmt/format.h>

#include <atomic>
#include <future>

#include <fstream>
#include <mutex>
#include <vector>

namespace pellix::test {
namespace {

constexpr uint8_t kUUID[16] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                               0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};

std::string escaped(const std::string& rbsp)
{
    // H.264 forbids two zero bytes followed by a byte of 0 to 3 inside a unit, as a reader could
    // take it for a start code. A 3 goes in between: 00 00 00 10 becomes 00 00 03 00 10.
    std::string out;
    int zeros = 0;
    for (char c : rbsp) {
        // char may be signed; without the cast a byte such as 0x8C would be negative and pass the
        // test for 3 or less.
        const auto b = uint8_t(c);
        if (zeros >= 2 && b <= 3) {
            out += '\x03';
            zeros = 0;
        }
        out += c;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// A short raw H.264 stream, made once.
const std::string& rawH264()
{
    static std::once_flag once;
    static std::string bytes;
    // A failed ffmpeg run leaves bytes empty and is not tried again; writeAVCHDStream then returns
    // false for each stream asked of it. At 25 fps, 0.4 s makes 10 frames.
    std::call_once(once, [] {
        const auto file = scratchFolder("h264") / "clip.h264";
        if (test::runFFmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "0.4", "-c:v",
                             "libx264", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", file.string()}))
            bytes = readFileBytes(file);
    });
    return bytes;
}

// Where the first coded picture (NAL type 1 or 5) starts, start code included.
size_t firstPicture(const std::string& h264)
{
    // The length of 3 is needed because the literal begins with a zero byte and would otherwise
    // make an empty string.
    for (size_t at = h264.find(std::string("\0\0\1", 3)); at != std::string::npos;
         at = h264.find(std::string("\0\0\1", 3), at + 1)) {
        // The low five bits are the type: 0x65 gives 5 and 0x67 gives 7. A start code at the very
        // end has no type byte and counts as 0.
        const int type = at + 3 < h264.size() ? (uint8_t(h264[at + 3]) & 0x1F) : 0;
        // A start code may have a further zero in front. Stepping back over it keeps text inserted
        // here from splitting that code.
        if (type == 1 || type == 5)
            return (at > 0 && h264[at - 1] == '\0') ? at - 1 : at;
    }
    return std::string::npos;
}

uint32_t crc32MPEG(const uint8_t* data, size_t size)
{
    // The form MPEG sections use: all ones to begin with, highest bit first, and no inversion at
    // the end.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000) ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// Adds a registration descriptor "HDMV" to every H.264 stream of every PMT section.
void registerHDMV(std::string& ts)
{
    // Learnt from the PAT (pid 0) on the way through, so PMT packets before the first PAT are
    // passed over.
    int pmtPid = -1;
    for (size_t p = 0; p + 188 <= ts.size(); p += 188) {
        auto* packet = reinterpret_cast<uint8_t*>(ts.data() + p);
        const int pid = ((packet[1] & 0x1F) << 8) | packet[2];
        // Only a packet with the unit-start flag holds the beginning of a section, and only there
        // is a pointer field present.
        if (!(packet[1] & 0x40) || packet[0] != 0x47)
            continue;
        // The payload follows the 4 header bytes and, if flagged, an adaptation field with its
        // length byte. A field length of 7 gives 12, and a pointer of 0 then puts the section at
        // 13.
        size_t at = 4 + ((packet[3] & 0x20) ? 1 + packet[4] : 0);
        at += 1 + packet[at]; // pointer field
        uint8_t* section = packet + at;
        if (pid == 0) {
            // Takes the first program listed: 8 bytes of table header and 2 of program number come
            // before its 13-bit pid.
            pmtPid = ((section[10] & 0x1F) << 8) | section[11];
            continue;
        }
        if (pid != pmtPid)
            continue;
        // Counts the bytes after the length field, including the closing 4 of CRC. The section
        // therefore spans 3 + length bytes and its stream entries end 4 before that.
        size_t length = ((section[1] & 0x0F) << 8) | section[2];
        const size_t programInfo = ((section[10] & 0x0F) << 8) | section[11];
        for (size_t es = 12 + programInfo; es + 5 <= 3 + length - 4;) {
            const size_t info = ((section[es + 3] & 0x0F) << 8) | section[es + 4];
            // 0x1B marks H.264. The 6 new bytes must fit in this packet, as they take the place of
            // those just behind the section; otherwise the entry stays unchanged.
            if (section[es] == 0x1B && at + 3 + length + 6 <= 188) {
                const uint8_t descriptor[6] = {0x05, 0x04, 'H', 'D', 'M', 'V'};
                // Moves the tail, CRC included, up by 6. Source and target overlap with the target
                // higher, so copying from the front would overwrite bytes not yet moved.
                std::copy_backward(section + es + 5, section + 3 + length, section + 3 + length + 6);
                std::copy(descriptor, descriptor + 6, section + es + 5);
                // Also moves the loop's limit, so that entries shifted up by 6 are still reached.
                length += 6;
                section[1] = uint8_t((section[1] & 0xF0) | (length >> 8));
                section[2] = uint8_t(length & 0xFF);
                section[es + 3] = uint8_t((section[es + 3] & 0xF0) | ((info + 6) >> 8));
                section[es + 4] = uint8_t((info + 6) & 0xFF);
                es += 5 + info + 6;
            } else {
                es += 5 + info;
            }
        }
        // Must come after all edits, since the checksum covers the new lengths and descriptors; it
        // is stored highest byte first.
        const uint32_t crc = crc32MPEG(section, 3 + length - 4);
        for (int i = 0; i < 4; ++i)
            section[3 + length - 4 + i] = uint8_t(crc >> (24 - 8 * i));
    }
}

uint64_t answerOf(const std::function<void(HDFNodeTypeHandler)>& ask)
{
    // Shared with the handler, which may still be called after the wait has timed out and this
    // function has returned.
    auto promise = std::make_shared<std::promise<uint64_t>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto future = promise->get_future();
    ask([promise, calls](HDFNodeType type) {
        // Only the first call may set the value, because a second set_value would throw on the
        // utility's thread.
        if (calls->fetch_add(1) == 0)
            promise->set_value(type);
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return 999;
    const uint64_t answer = future.get();
    return calls->load() == 1 ? answer : 998;
}

} // namespace

uint64_t levelOf(const HDFUtility& utility, const std::filesystem::path& url)
{
    return answerOf([&](HDFNodeTypeHandler handler) {
        utility.determineMediaPlaybackLevelOfItemAtURL(url, handler);
    });
}

uint64_t nodeTypeOf(const HDFUtility& utility, const std::filesystem::path& url)
{
    return answerOf(
            [&](HDFNodeTypeHandler handler) { utility.discoverFormatNodeTypeOfItemAtURL(url, handler); });
}

// payloadSize is written as given and has to equal 21 + 5 * count, for the UUID, "MDPM", the count
// byte and 5 bytes an entry: 2 entries make 31 (0x1F). It counts bytes before escaping. Entries
// after the first get increasing tags and fixed filler.
std::string mdpmSEI(uint8_t payloadSize, uint8_t count, std::array<uint8_t, 4> timecode, bool shortStartCode)
{
    std::string payload(reinterpret_cast<const char*>(kUUID), 16);
    payload += "MDPM";
    payload += char(count);
    for (int entry = 0; entry < count; ++entry) {
        payload += char(0x13 + entry);
        for (uint8_t b : entry == 0 ? timecode : std::array<uint8_t, 4>{0x11, 0x22, 0x33, 0x44})
            payload += char(b);
    }
    std::string rbsp{'\x06', '\x05', char(payloadSize)};
    // 0x80 is the stop bit that ends the unit. Escaping comes after it is added and leaves out the
    // start code, which must keep its zeros.
    rbsp += payload + '\x80';
    return std::string(shortStartCode ? "\0\0\1" : "\0\0\0\1", shortStartCode ? 3 : 4) + escaped(rbsp);
}

std::string sonySEI(std::array<uint8_t, 4> timecode)
{
    return mdpmSEI(0x1F, 0x02, timecode, false);
}

std::string panasonicSEI(std::array<uint8_t, 4> timecode)
{
    // Ten entries give 21 + 50 = 71 (0x47). This is the one maker here with the three-byte start
    // code.
    return mdpmSEI(0x47, 0x0A, timecode, true);
}

std::string canonSEI(std::array<uint8_t, 4> timecode)
{
    return mdpmSEI(0x4C, 0x0B, timecode, false);
}

bool writeAVCHDStream(const std::filesystem::path& path, const std::string& sei, bool hdmv)
{
    // A copy, because the cached stream is shared by all later calls and the SEI is inserted in
    // place.
    std::string h264 = rawH264();
    const size_t picture = firstPicture(h264);
    if (h264.empty() || picture == std::string::npos)
        return false;
    h264.insert(picture, sei);
    std::filesystem::create_directories(path.parent_path());
    // The suffix is added to the full name, as in "00000.MTS.h264", so the temporary file cannot
    // be the output itself. It is removed whether or not the muxing worked.
    const auto elementary = path.parent_path() / (path.filename().string() + ".h264");
    writeBytes(elementary, h264);
    const bool made =
            // A raw stream carries no timestamps; the muxer needs them, one frame time apart.
            test::runFFmpeg({"-fflags", "+genpts", "-framerate", "25", "-f", "h264", "-i",
                             elementary.string(), "-c", "copy", "-f", "mpegts", path.string()});
    std::filesystem::remove(elementary);
    if (!made)
        return false;
    if (hdmv) {
        std::string ts = readFileBytes(path);
        registerHDMV(ts);
        writeBytes(path, ts);
    }
    return true;
}

// Stops at the first stream that cannot be made and leaves what is already written. With no true
// entry ffmpeg is not needed at all.
bool writeNXCAMCard(const std::filesystem::path& root, const std::vector<bool>& readable)
{
    for (const char* file : {"AVIN0001.BNP", "AVIN0001.INP", "AVIN0001.INT"})
        writeText(root / "AVF_INFO" / file, "");
    const auto bdmv = root / "PRIVATE/AVCHD/BDMV";
    for (const char* file : {"INDEX.BDM", "MOVIEOBJ.BDM", "PLAYLIST/00000.MPL"})
        writeText(bdmv / file, "");
    for (size_t i = 0; i < readable.size(); ++i) {
        const std::string name = fmt::format("{:05}", i);
        writeText(bdmv / "CLIPINF" / (name + ".CPI"), "");
        const auto clip = bdmv / "STREAM" / (name + ".MTS");
        if (!readable[i])
            writeText(clip, "");
        else if (!writeAVCHDStream(clip, sonySEI({0x00, 0x00, 0x00, 0x10})))
            return false;
    }
    return true;
}

bool placeCopy(const std::filesystem::path& source, const std::filesystem::path& path)
{
    if (source.empty())
        return false;
    std::filesystem::create_directories(path.parent_path());
    std::error_code ec;
    // Reports a missing source through ec instead of throwing, and replaces a file already at
    // path.
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    writeBytes(path, text);
}

std::filesystem::path copyTreeRenamed(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const std::function<std::string(const std::string&)>& rename)
{
    // The top folder keeps the name given in to; only what lies beneath is renamed. Files are
    // copied without overwriting, so two names that rename to the same one throw.
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const auto target = to / rename(entry.path().filename().string());
        if (entry.is_directory())
            copyTreeRenamed(entry.path(), target, rename);
        else
            std::filesystem::copy_file(entry.path(), target);
    }
    return to;
}

std::filesystem::path renamedPath(const std::filesystem::path& file, const std::filesystem::path& from,
                                  const std::filesystem::path& to,
                                  const std::function<std::string(const std::string&)>& rename)
{
    // Follows copyTreeRenamed part by part, so use the same rename for both. With lowerCase,
    // /a/STREAM/X.MTS from /a to /b gives /b/stream/x.mts.
    std::filesystem::path out = to;
    for (const auto& part : std::filesystem::relative(file, from))
        out /= rename(part.string());
    return out;
}

std::string names(const std::vector<std::filesystem::path>& files)
{
    std::string out;
    for (const auto& file : files)
        out += (out.empty() ? "" : " ") + file.filename().string();
    return out;
}

std::string lowerCase(const std::string& text)
{
    std::string out = text;
    // The cast matters here too: tolower is undefined for negative values other than EOF, which
    // bytes above 0x7F can be as plain char.
    for (char& c : out)
        c = char(std::tolower(uint8_t(c)));
    return out;
}

std::string upperCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = char(std::toupper(uint8_t(c)));
    return out;
}

// The arguments go into the XML unescaped. The second change, at frame 10, is fixed and matches
// the duration of 10; increment only decides whether the first one reads "increment" or "end".
std::string xdcamSidecar(const std::string& ltcValue, const std::string& tcFps, bool increment)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.1.30\">\n"
           "  <Duration value=\"10\"/>\n"
           "  <LtcChangeTable tcFps=\"" +
           tcFps + "\" halfStep=\"false\">\n" + "    <LtcChange frameCount=\"0\" value=\"" + ltcValue +
           "\" status=\"" + (increment ? "increment" : "end") + "\"/>\n" +
           "    <LtcChange frameCount=\"10\" value=\"55302001\" status=\"end\"/>\n"
           "  </LtcChangeTable>\n"
           "</NonRealTimeMeta>\n";
}

} // namespace pellix::test
