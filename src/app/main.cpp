#include <cstdio>

#include "app/Kelvaro.h"
#include "app/settings.h"

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  FXApp app(app_title, settings::vendor_url().c_str());
  app.init(argc, argv, true);
  new Kelvaro(&app);
  app.create();
  return app.run();
}
