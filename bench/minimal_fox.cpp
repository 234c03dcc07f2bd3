// The start-up floor: a FOX program that maps one main window and nothing else.
#include <fx.h>

int main(int argc, char* argv[]) {
  FXApp app("minimal", "bench");
  app.init(argc, argv);
  FXMainWindow* window = new FXMainWindow(&app, "kelvaro-bench-minimal", nullptr, nullptr, DECOR_ALL, 0, 0, 400, 300);
  app.create();
  window->show(PLACEMENT_SCREEN);
  return app.run();
}
