// A new format is a registry row and a reader: a read-only format that only
// this test registers is admitted by the collector, listed, and converted to
// every target through the one pipeline.
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_converter.h"
#include "engine/file_collector.h"
#include "engine/format_registry.h"
#include "engine/plain_window.h"
#include "engine/source_list.h"
#include "platform/files.h"
#include "support/audio_length.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr AudioFormat kTestFormat = static_cast<AudioFormat>(9100);

// "TNRW", the rate and the channel count (32 bits each), then interleaved
// 32-bit integer samples: the simplest file a reader can deliver wide.
class TestRawReader : public AudioReader {
 public:
  Status OpenSource(const std::string& path) override {
    Close();
    m_bytes = ReadFileBytes(path);
    if (m_bytes.size() < 12 || m_bytes.compare(0, 4, "TNRW") != 0)
      return Status::Fail(Status::Code::Damaged, "not a test raw file");
    m_facts.rate = static_cast<int>(U32(4));
    const int channels = static_cast<int>(U32(8));
    m_facts.layout = WaveLayout(channels, 0);
    m_facts.sample = {SampleType::kS32, 32};
    m_facts.bufferChannels = channels;
    m_facts.length = (m_bytes.size() - 12) / 4 / static_cast<std::size_t>(channels);
    m_facts.blockSamples = m_facts.length;
    m_at = 12;
    return Status::Ok();
  }
  const StreamFacts& Facts() const override { return m_facts; }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override {
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(m_facts.bufferChannels);
    count = static_cast<std::uint32_t>(
        std::min<std::size_t>(kMaxBlock, (m_bytes.size() - m_at) / frameBytes));
    for (std::uint32_t i = 0; i < count; ++i) {
      for (int k = 0; k < m_facts.bufferChannels; ++k) {
        static_cast<std::int32_t*>(channels[k])[i] = static_cast<std::int32_t>(U32(m_at));
        m_at += 4;
      }
    }
    return count > 0 ? ReadStatus::kData : ReadStatus::kEnd;
  }
  SourceTag ReadTag() override { return {}; }
  void Close() override { m_bytes.clear(); }

 private:
  std::uint32_t U32(std::size_t at) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(m_bytes[at + i]);
    return v;
  }
  std::string m_bytes;
  std::size_t m_at = 0;
  StreamFacts m_facts;
};

bool ProbeTestRaw(const std::string& path, SourceEntry& entry, std::string& reason) {
  TestRawReader reader;
  if (const Status s = reader.OpenSource(path); !s) {
    reason = s.Reason();
    return false;
  }
  entry.m_path = path;
  entry.m_format = kTestFormat;
  entry.m_sampleRate = static_cast<std::uint32_t>(reader.Facts().rate);
  entry.m_channelInfo = static_cast<std::uint32_t>(reader.Facts().layout.Channels());
  entry.m_totalSamples = static_cast<std::uint32_t>(reader.Facts().length);
  entry.m_bitRate = reader.Facts().rate * reader.Facts().layout.Channels() * 32 / 1000;
  return true;
}

// One second of a 440 Hz tone at half scale, stereo, 32 bits.
std::string TestRawFile(std::uint32_t rate) {
  std::string bytes = "TNRW" + Le32(rate) + Le32(2);
  for (std::uint32_t i = 0; i < rate; ++i) {
    const auto v = static_cast<std::int32_t>(1073741823.0 * std::sin(2 * M_PI * 440.0 * i / rate));
    bytes += Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v));
  }
  return bytes;
}

TEST(FormatRegistryTest, AReadOnlyFormatIsCollectedListedAndConvertedToEveryTarget) {
  ScopedFormat format({kTestFormat, "TNR", "Test raw", ".tnr", {".tnr"}, {"audio/x-test-raw"},
                       ProbeTestRaw, [] { return std::make_unique<TestRawReader>(); }, nullptr,
                       false, false});
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("tone.TNR"), TestRawFile(44100)));
  ASSERT_TRUE(WriteFileBytes(dir.File("notes.txt"), "not audio"));

  std::vector<std::string> collected;
  CollectFiles(collected, dir.path());
  ASSERT_EQ(collected, std::vector<std::string>{dir.File("tone.TNR")});

  SourceList list;
  ASSERT_EQ(list.ProbeFile(collected[0]), 0);
  EXPECT_EQ(list.Entry(0).m_format, kTestFormat);
  EXPECT_EQ(list.Entry(0).m_totalSamples, 44100u);

  // No target of its own: refused as a target, converted to every other.
  std::vector<int> rows = {0};
  PlainWindowHost refused;
  ConvertBatch(list.Entries(), rows, kTestFormat, ConvOptions(), refused);
  EXPECT_EQ(refused.m_status.at(0), kConversionFailureText);

  for (const FormatRow* target : TargetFormats()) {
    SCOPED_TRACE(target->name);
    ConvOptions options;
    options.BrowseOutputFolder = 0;
    options.TargetExistsOpt = TARGET_OVERWRITE;
    PlainWindowHost host;
    ConvertBatch(list.Entries(), rows, target->format, options, host);
    const std::string written = dir.File(std::string("tone") + target->extension);
    EXPECT_EQ(host.m_status.at(0), std::string("tone") + target->extension);
    EXPECT_NEAR(CompleteFileSeconds(written, target->format), 1.0, 0.06);
  }
}

// The file dialog's families name every admitted extension once, each under
// its own format, in registry order; a format without families is one.
TEST(FormatRegistryTest, ExtensionFamiliesCoverEveryExtensionOnce) {
  std::vector<std::string> fromFamilies, fromRows;
  std::set<std::string> names;
  for (const ExtensionFamily& family : ExtensionFamilies()) {
    EXPECT_TRUE(names.insert(family.name).second) << family.name;
    EXPECT_FALSE(family.extensions.empty()) << family.name;
    for (const std::string& e : family.extensions) {
      ASSERT_NE(FormatOfPath("x" + e), nullptr) << e;
      fromFamilies.push_back(e);
    }
  }
  for (const FormatRow& f : Formats()) {
    fromRows.insert(fromRows.end(), f.extensions.begin(), f.extensions.end());
  }
  EXPECT_EQ(fromFamilies, fromRows);
  EXPECT_EQ(ExtensionFamilies().front().name, "OGG");
  EXPECT_EQ(names.count("OTHER"), 0u);  // the FFmpeg row shows its kinds instead
  EXPECT_EQ(names.count("M4A/AAC"), 1u);
}

// The desktop entry offers the program under "Open With" for every MIME type
// a format of the registry is known by, and the AppStream data provides the
// same list.
TEST(FormatRegistryTest, TheDesktopEntryNamesEveryFormatsMimeTypes) {
  const std::string entry = ReadFileBytes(std::string(TARNWICK_SOURCE_DIR) + "/res/tarnwick.desktop");
  const auto line = entry.find("\nMimeType=");
  ASSERT_NE(line, std::string::npos);
  const std::string types = entry.substr(line + 10, entry.find('\n', line + 1) - line - 10);
  for (const FormatRow& f : Formats()) {
    for (const std::string& mime : f.mimeTypes)
      EXPECT_NE((";" + types).find(";" + mime + ";"), std::string::npos) << f.name << " " << mime;
  }
  std::set<std::string> listed;
  for (std::size_t at = 0, end; (end = types.find(';', at)) != std::string::npos; at = end + 1) {
    listed.insert(types.substr(at, end - at));
  }
  const std::string metainfo = ReadFileBytes(std::string(TARNWICK_SOURCE_DIR) +
                                             "/res/org.tarnwick.Tarnwick.metainfo.xml");
  std::set<std::string> provided;
  const std::string open = "<mediatype>", close = "</mediatype>";
  for (std::size_t at = metainfo.find(open); at != std::string::npos; at = metainfo.find(open, at)) {
    at += open.size();
    provided.insert(metainfo.substr(at, metainfo.find(close, at) - at));
  }
  EXPECT_EQ(provided, listed);
}

}  // namespace
}  // namespace tarnwick
