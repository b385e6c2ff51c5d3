#include "cli/command_line.h"

#include "options/conv_options.h"

namespace tarnwick {
namespace {

std::optional<AudioFormat> FormatNamed(const std::string& name) {
  if (name == "ogg") return FMT_OGG;
  if (name == "mp3") return FMT_MP3;
  if (name == "wav") return FMT_WAV;
  return std::nullopt;
}

// A count of simultaneous conversions: decimal digits only, 0..the most allowed.
bool ParseJobs(const std::string& text, std::int32_t& jobs) {
  if (text.empty() || text.size() > 4) return false;
  jobs = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    jobs = jobs * 10 + (c - '0');
  }
  return jobs <= kMaxSimultaneousConversions;
}

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
  out = CommandLine();
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string& v) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      v = argv[++i];
      return true;
    };
    if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
      out.paths.push_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "--to") {
      std::string v;
      if (!value(v)) return false;
      out.target = FormatNamed(v);
      if (!out.target) {
        error = "--to takes ogg, mp3 or wav, not \"" + v + "\"";
        return false;
      }
    } else if (arg == "--set") {
      std::string v;
      if (!value(v)) return false;
      const auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes NAME=VALUE, not \"" + v + "\"";
        return false;
      }
      out.sets.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--jobs") {
      std::string v;
      if (!value(v)) return false;
      std::int32_t jobs = 0;
      if (!ParseJobs(v, jobs)) {
        error = "--jobs takes a number from 0 to " + std::to_string(kMaxSimultaneousConversions) +
                ", not \"" + v + "\"";
        return false;
      }
      out.jobs = jobs;
    } else if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--save") {
      out.save = true;
    } else if (arg == "--store") {
      std::string v;
      if (!value(v)) return false;
      out.storeFolder = v;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (out.paths.empty() && !out.help && !out.version) {
    error = "no path given";
    return false;
  }
  return true;
}

}  // namespace tarnwick
