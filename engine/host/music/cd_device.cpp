// The "cdaudio" device over the Linux CD-ROM ioctls on /dev/cdrom. Positions are in the time
// format last set: "tmsf" (track:minutes:seconds:frames, the default) or milliseconds from the
// start of the first track. Without a drive, or without an audio disc in it, the device answers
// "false" to "status cdaudio media present" and every disc command fails.
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/host/music/mci.h"
#include "engine/host/music/mci_device.h"

namespace {

constexpr const char* kDrivePath = "/dev/cdrom";
// Positions below are absolute frame counts in the drive's minute:second:frame addressing, at 75
// frames a second.
constexpr int kFramesPerSecond = 75;

// Example: 02:03:10 is (2*60+3)*75+10 = 9235 frames.
int FramesOf(const cdrom_msf0& msf) { return (msf.minute * 60 + msf.second) * kFramesPerSecond + msf.frame; }

// Owns the drive's descriptor, which is -1 when the drive could not be opened; status, play, seek,
// stop, pause and resume re-read the table of contents first, so a changed or removed disc is seen
// at once.
class CdDevice final : public MciDevice {
 public:
  explicit CdDevice(int fd) : fd_(fd) {}
  ~CdDevice() override {
    if (fd_ >= 0) ::close(fd_);
  }
  uint32_t Execute(const MciCommand& command, std::string* answer) override;

 private:
  // Reads the table of contents: the start frame of every track and of the lead-out. False
  // without a drive or an audio disc.
  bool ReadToc();
  std::string Format(int frames) const;
  // A length: milliseconds, or minutes:seconds:frames in the track format.
  std::string Span(int frames) const;
  // A position word in the current time format as an absolute frame; false when it is not one.
  bool Parse(const std::string& word, int* frames) const;
  int Track(int frames) const;
  uint32_t Status(const MciCommand& c, std::string* answer);
  uint32_t PlayOrSeek(const MciCommand& c);

  int fd_;
  // True for track:minute:second:frame, false for milliseconds; Format, Span and Parse all follow
  // it.
  bool tmsf_ = true;
  int firstTrack_ = 0;
  std::vector<int> starts_;  // absolute start frames of the tracks, then of the lead-out
};

bool CdDevice::ReadToc() {
  starts_.clear();
  // starts_ is cleared first, so it stays empty after any failure below.
  if (fd_ < 0 || ::ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK) return false;
  cdrom_tochdr header{};
  if (::ioctl(fd_, CDROMREADTOCHDR, &header) != 0 || header.cdth_trk1 < header.cdth_trk0) return false;
  firstTrack_ = header.cdth_trk0;
  // One pass beyond the last track reads the lead-out, so starts_ ends with one entry more than
  // there are tracks; at least one track is required.
  for (int t = header.cdth_trk0; t <= header.cdth_trk1 + 1; ++t) {
    cdrom_tocentry entry{};
    entry.cdte_track = static_cast<uint8_t>(t > header.cdth_trk1 ? CDROM_LEADOUT : t);
    entry.cdte_format = CDROM_MSF;
    if (::ioctl(fd_, CDROMREADTOCENTRY, &entry) != 0) return false;
    starts_.push_back(FramesOf(entry.cdte_addr.msf));
  }
  return starts_.size() >= 2;
}

// Gives the index into starts_ of the track holding the frame: 0 before the second track starts,
// and never past the last track even beyond the lead-out. Example: starts {150, 9000, 20000} give
// 1 for both 12000 and 25000.
int CdDevice::Track(int frames) const {
  int index = 0;
  while (index + 2 < int(starts_.size()) && frames >= starts_[size_t(index) + 1]) ++index;
  return index;
}

std::string CdDevice::Format(int frames) const {
  char text[32];
  if (!tmsf_) {
    // Example: 225 frames after the first track's start gives 3000.
    std::snprintf(text, sizeof text, "%d", int((int64_t(frames) - starts_[0]) * 1000 / kFramesPerSecond));
  } else {
    // Example with first track 1 and starts {150, 9000, ...}: frame 9235 is 235 frames into track
    // 2, written 02:00:03:10.
    const int index = Track(frames);
    const int within = frames - starts_[size_t(index)];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", firstTrack_ + index, within / (60 * kFramesPerSecond),
                  within / kFramesPerSecond % 60, within % kFramesPerSecond);
  }
  return text;
}

std::string CdDevice::Span(int frames) const {
  char text[32];
  // Example: 4500 frames is 01:00:00 in the track format and 60000 in milliseconds.
  if (tmsf_)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / (60 * kFramesPerSecond), frames / kFramesPerSecond % 60,
                  frames % kFramesPerSecond);
  else
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(int64_t(frames) * 1000 / kFramesPerSecond));
  return text;
}

bool CdDevice::Parse(const std::string& word, int* frames) const {
  int64_t n = 0;
  if (!tmsf_) {
    if (!Mci_ParseNumber(word, &n)) return false;
    *frames = starts_[0] + int(n * kFramesPerSecond / 1000);
    return true;
  }
  // Up to four colon-separated parts, each 0 to 99; parts left out count as 0, so "3" is the start
  // of track 3.
  int parts[4] = {0, 0, 0, 0};
  int count = 0;
  size_t at = 0;
  while (count < 4) {
    const size_t colon = word.find(':', at);
    if (!Mci_ParseNumber(word.substr(at, colon == std::string::npos ? std::string::npos : colon - at), &n) || n > 99)
      return false;
    parts[count++] = int(n);
    if (colon == std::string::npos) break;
    at = colon + 1;
  }
  const int index = parts[0] - firstTrack_;
  // The track must be on the disc, and the lead-out's index is refused. Example with first track
  // 1: "2:01:30" gives starts_[1] + 90*75 = starts_[1] + 6750.
  if (index < 0 || index + 1 >= int(starts_.size())) return false;
  *frames = starts_[size_t(index)] + (parts[1] * 60 + parts[2]) * kFramesPerSecond + parts[3];
  return true;
}

uint32_t CdDevice::Status(const MciCommand& c, std::string* answer) {
  // The table is read on every query, and "media present" is answered even without a disc.
  const bool disc = ReadToc();
  if (c.WordsAre(0, {"media", "present"})) {
    *answer = disc ? "true" : "false";
    return kMciNoError;
  }
  if (!disc) return kMciNoMedia;
  const int tracks = int(starts_.size()) - 1;
  if (c.WordsAre(0, {"number", "of", "tracks"})) {
    *answer = std::to_string(tracks);
    return kMciNoError;
  }
  // The subchannel gives the drive's audio status and current absolute address; when it cannot be
  // read, mode answers stopped and position answers the disc's start.
  cdrom_subchnl sub{};
  sub.cdsc_format = CDROM_MSF;
  const bool sub_ok = ::ioctl(fd_, CDROMSUBCHNL, &sub) == 0;
  if (c.WordsAre(0, {"mode"})) {
    const int s = sub_ok ? sub.cdsc_audiostatus : CDROM_AUDIO_NO_STATUS;
    *answer = s == CDROM_AUDIO_PLAY ? "playing" : s == CDROM_AUDIO_PAUSED ? "paused" : "stopped";
    return kMciNoError;
  }
  if (c.WordsAre(0, {"position"})) {
    *answer = Format(sub_ok ? FramesOf(sub.cdsc_absaddr.msf) : starts_[0]);
    return kMciNoError;
  }
  if (c.WordsAre(0, {"length"})) {
    *answer = Span(starts_.back() - starts_[0]);
    return kMciNoError;
  }
  int64_t track = 0;
  if (c.words.size() == 3 && c.words[0] == "length" && c.words[1] == "track") {
    // Track numbers start at firstTrack_; a track's length runs to the next start, which is the
    // lead-out for the last track.
    if (!Mci_ParseNumber(c.words[2], &track)) return kMciBadInteger;
    const int64_t index = track - firstTrack_;
    if (index < 0 || index >= tracks) return kMciBadInteger;
    *answer = Span(starts_[size_t(index) + 1] - starts_[size_t(index)]);
    return kMciNoError;
  }
  return kMciUnrecognizedKeyword;
}

// "play [from P] [to P]" and "seek to P": the disc plays from P (or where it is) up to P (or its end).
uint32_t CdDevice::PlayOrSeek(const MciCommand& c) {
  if (!ReadToc()) return kMciNoMedia;
  // Without a "to" word the span ends at the lead-out, the end of the disc.
  int from = -1, to = starts_.back();
  // Words come as keyword-value pairs, and in seek "to" names the start point; a trailing lone
  // word is skipped by the loop and reported after it as a missing parameter.
  for (size_t i = 0; i + 1 < c.words.size(); i += 2) {
    int* target = c.words[i] == "from" || (c.verb == "seek" && c.words[i] == "to") ? &from
                  : c.words[i] == "to"                                            ? &to
                                                                                  : nullptr;
    if (!target) return kMciUnrecognizedKeyword;
    if (!Parse(c.words[i + 1], target)) return kMciBadInteger;
  }
  if (c.words.size() % 2 != 0) return kMciMissingParameter;
  // A bare "play" on a paused disc resumes where it paused rather than starting over.
  if (c.verb == "play" && from < 0 && c.words.empty()) {
    cdrom_subchnl sub{};
    sub.cdsc_format = CDROM_MSF;
    if (::ioctl(fd_, CDROMSUBCHNL, &sub) == 0 && sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED)
      return ::ioctl(fd_, CDROMRESUME) == 0 ? kMciNoError : kMciHardware;
  }
  // Without a start point the disc plays from its first track.
  if (from < 0) from = starts_[0];
  if (to <= from) return kMciBadInteger;
  // Turns an absolute frame count back into minute, second and frame, the reverse of FramesOf.
  auto msf = [](int frames, uint8_t* m, uint8_t* s, uint8_t* f) {
    *m = uint8_t(frames / (60 * kFramesPerSecond));
    *s = uint8_t(frames / kFramesPerSecond % 60);
    *f = uint8_t(frames % kFramesPerSecond);
  };
  if (c.verb == "seek") {
    ::ioctl(fd_, CDROMSTOP);
    cdrom_msf where{};
    msf(from, &where.cdmsf_min0, &where.cdmsf_sec0, &where.cdmsf_frame0);
    return ::ioctl(fd_, CDROMSEEK, &where) == 0 ? kMciNoError : kMciHardware;
  }
  cdrom_msf span{};
  msf(from, &span.cdmsf_min0, &span.cdmsf_sec0, &span.cdmsf_frame0);
  msf(to, &span.cdmsf_min1, &span.cdmsf_sec1, &span.cdmsf_frame1);
  return ::ioctl(fd_, CDROMPLAYMSF, &span) == 0 ? kMciNoError : kMciHardware;
}

uint32_t CdDevice::Execute(const MciCommand& c, std::string* answer) {
  if (c.verb == "status") return Status(c, answer);
  if (c.verb == "set") {
    if (c.WordsAre(0, {"time", "format", "tmsf"})) {
      tmsf_ = true;
    } else if (c.WordsAre(0, {"time", "format", "ms"}) || c.WordsAre(0, {"time", "format", "milliseconds"})) {
      tmsf_ = false;
    } else if (c.WordsAre(0, {"door", "open"}) || c.WordsAre(0, {"door", "closed"})) {
      if (fd_ < 0) return kMciHardware;
      return ::ioctl(fd_, c.words[1] == "open" ? CDROMEJECT : CDROMCLOSETRAY) == 0 ? kMciNoError : kMciHardware;
    } else {
      return kMciUnrecognizedKeyword;
    }
    return kMciNoError;
  }
  if (c.verb == "play" || c.verb == "seek") return PlayOrSeek(c);
  // stop, pause and resume take no further words; stop and pause have their own requests, and any
  // other verb reaching here issues resume.
  if (!c.words.empty()) return kMciUnrecognizedKeyword;
  if (!ReadToc()) return kMciNoMedia;
  const unsigned long request = c.verb == "stop" ? CDROMSTOP : c.verb == "pause" ? CDROMPAUSE : CDROMRESUME;
  return ::ioctl(fd_, request) == 0 ? kMciNoError : kMciHardware;
}

}  // namespace

std::unique_ptr<MciDevice> CdDevice_Open() {
  // O_NONBLOCK lets the drive open with no disc in it; a failed open leaves descriptor -1 and
  // still yields a device, which then reports no media.
  return std::make_unique<CdDevice>(::open(kDrivePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}
