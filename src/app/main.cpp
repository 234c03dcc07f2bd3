#include <cstdio>
#include <cstdlib>

#include "app/Kelvaro.h"
#include "app/command_line.h"
#include "platform/settings.h"
#include "platform/com_names.h"
#include "platform/private_file.h"

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  CommandLine command_line = parse_command_line(argc, argv);
  switch (command_line.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
      std::fputs(command_line.text.c_str(), stdout);
      return 0;
    case CommandLine::Action::Error:
      std::fputs(command_line.text.c_str(), stderr);
      return kUsageExitCode;
    case CommandLine::Action::Run:
      break;
  }
  // Keys from a dongle, a profile or the login-store key stay in memory from here on.
  if (!forbid_core_dumps())
    std::fprintf(stderr, "%s: warning: core dumps could not be turned off\n", program_name(argv[0]).c_str());
  int chosen_port = 0;
  if (!command_line.port.empty()) {
    std::string error;
    chosen_port = com_port_for_device(command_line.port, settings::ports_dir(), &error);
    if (!chosen_port) {
      std::fprintf(stderr, "%s: --port: %s\n", program_name(argv[0]).c_str(), error.c_str());
      return kUsageExitCode;
    }
  }
  std::vector<char*> toolkit_argv;
  for (std::string& arg : command_line.toolkit_args) toolkit_argv.push_back(arg.data());
  toolkit_argv.push_back(nullptr);
  int toolkit_argc = static_cast<int>(command_line.toolkit_args.size());

  // FOX names the window class (WM_CLASS) after these, as the desktop entry's StartupWMClass
  // expects, and keeps its settings under ~/.foxrc/Kelvaro/kelvaro.
  FXApp app("kelvaro", "Kelvaro");
  // Connected here rather than by init, whose failure is a raw toolkit error and an abort.
  app.init(toolkit_argc, toolkit_argv.data(), false);
#ifdef WIN32
  app.openDisplay();  // Windows has the one desktop, nothing to name
#else
  const char* display = command_line.display.empty() ? std::getenv("DISPLAY") : command_line.display.c_str();
  if (!display || !*display || !app.openDisplay(display)) {
    std::fputs(no_display_message(program_name(argv[0]), display ? display : "").c_str(), stderr);
    return 1;
  }
#endif
  new FXToolTip(&app);  // the tips of fields too narrow for their longest texts
  app.setNormalFont(new FXFont(&app, window_font));
  auto* window = new Kelvaro(&app);
  if (chosen_port) window->preselectComItem(com_item_text(chosen_port));
  app.create();
  return app.run();
}
