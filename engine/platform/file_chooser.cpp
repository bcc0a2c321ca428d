// The desktop's file chooser, run as a child process.
#include "engine/platform/file_chooser.h"

#include <algorithm>

#include "engine/platform/process.h"

namespace {

// A chosen path is one line; anything longer than a path can be is not one.
constexpr size_t kAnswerLimit = 64 * 1024;

// The patterns of a filter pair as the choosers take them: separated by blanks, not by ";".
std::string Patterns(const std::string& pattern) {
  std::string out = pattern;
  std::replace(out.begin(), out.end(), ';', ' ');
  return out;
}

}  // namespace

std::string FileChooser_StartPath(const DialogQuery& query) {
  if (query.folder.empty()) return query.defaultText;
  if (query.defaultText.empty()) return query.folder.back() == '/' ? query.folder : query.folder + "/";
  return (query.folder.back() == '/' ? query.folder : query.folder + "/") + query.defaultText;
}

std::vector<std::string> FileChooser_Arguments(FileChooserProgram program, const std::string& path,
                                               const DialogQuery& query) {
  const bool save = query.kind == DialogKind::SaveFile;
  std::string start = FileChooser_StartPath(query);
  std::vector<std::string> argv{path};
  if (program == FileChooserProgram::Zenity) {
    // Values joined to their option with "=", so none of them can be read as an option.
    argv.push_back("--file-selection");
    if (save) {
      argv.push_back("--save");
      argv.push_back("--confirm-overwrite");
    }
    if (!query.caption.empty()) argv.push_back("--title=" + query.caption);
    if (!start.empty()) argv.push_back("--filename=" + start);
    for (const auto& [description, pattern] : query.filters)
      argv.push_back("--file-filter=" + description + " | " + Patterns(pattern));
    return argv;
  }
  // kdialog takes the start and the filter as the two words after the dialog's option; a start
  // beginning with "-" is given as a path from here, so it is never taken for an option.
  if (!query.caption.empty()) {
    argv.push_back("--title");
    argv.push_back(query.caption);
  }
  argv.push_back(save ? "--getsavefilename" : "--getopenfilename");
  if (start.empty()) start = ".";
  if (start[0] == '-') start = "./" + start;
  argv.push_back(start);
  std::string filter;
  for (const auto& [description, pattern] : query.filters) {
    if (!filter.empty()) filter += '\n';
    filter += Patterns(pattern) + "|" + description;
  }
  if (!filter.empty()) argv.push_back(filter);
  return argv;
}

bool FileChooser_Run(const DialogQuery& query, DialogAnswer* answer) {
  const struct {
    const char* name;
    FileChooserProgram program;
  } programs[] = {{"zenity", FileChooserProgram::Zenity}, {"kdialog", FileChooserProgram::KDialog}};
  for (const auto& p : programs) {
    const std::string path = Process_FindOnPath(p.name);
    if (path.empty()) continue;
    ProcessLaunch launch;
    launch.argv = FileChooser_Arguments(p.program, path, query);
    std::string output;
    int status = -1;
    if (!Process_Run(launch, &output, kAnswerLimit, &status)) continue;
    // The path is the first line; a chooser that ends otherwise than with 0 was cancelled.
    const std::string chosen = output.substr(0, output.find('\n'));
    *answer = DialogAnswer{status == 0 && !chosen.empty(), status == 0 ? chosen : std::string(), {}};
    return true;
  }
  return false;
}
