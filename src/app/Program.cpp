/*
 * Entry point: App takes the command line, and Run's result becomes the exit status.
 */
#include "app/App.h"

int main(int argc, char* argv[]) {
  zentorra::app::App app(argc, argv);
  return app.Run();
}
