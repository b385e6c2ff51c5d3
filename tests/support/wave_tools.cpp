/*
 * Runs sox, ffprobe and, on request, flac over one WAVE file and gathers their answers in a
 * report. The runs append their complaints to one shared string, so if it is empty at the end, no
 * tool was missing, wrote to its error output or exited with a code other than zero.
 */
#include "support/wave_tools.h"

#include <cstdio>
#include <vector>

#include "support/decoder_tools.h"
#include "support/run_program.h"

namespace tarnwick::test {
namespace {

// Runs a tool, adding what it said on its error output (and its failure)
// to `remarks`; its standard output.
std::string Run(const std::string& name, const std::vector<std::string>& args,
                std::string& remarks) {
  const std::string program = FindProgram(name);
  if (program.empty()) {
    remarks += name + " is not installed\n";
    return {};
  }
  const ProgramResult r = RunProgram(program, args);
  if (!r.err.empty()) remarks += name + ": " + r.err + (r.err.back() == '\n' ? "" : "\n");
  if (r.exitCode != 0) remarks += name + " exited with " + std::to_string(r.exitCode) + "\n";
  return r.out;
}

}  // namespace

WaveToolReport ReadWithTools(const std::string& path, bool encodeFlac) {
  WaveToolReport report;
  const std::string samples = Run("sox", {"--i", "-s", path}, report.remarks);
  // stoull throws on empty text, so a tool that gave no answer counts as 0 samples. It stops at
  // the newline after the number.
  report.soxSamples = samples.empty() ? 0 : std::stoull(samples);
  report.soxRaw = Run("sox", {path, "-t", "raw", "-"}, report.remarks);
  report.ffprobe = Run("ffprobe",
                       {"-v", "warning", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,channels,channel_layout,duration_ts", "-of", "csv=p=0",
                        path},
                       report.remarks);
  while (!report.ffprobe.empty() && report.ffprobe.back() == '\n') report.ffprobe.pop_back();
  if (encodeFlac) {
    const std::string flac = path + ".flac";
    // -s keeps flac's progress off the error output, where it would count as a remark; -f lets it
    // replace an old file.
    Run("flac", {"-s", "-f", "-o", flac, path}, report.remarks);
    std::remove(flac.c_str());
  }
  return report;
}

}  // namespace tarnwick::test
