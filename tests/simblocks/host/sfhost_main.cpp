// sfhost: runs block plug-ins as the simulator would.
//
//   sfhost --plan FILE --folder DIR --extension EXT
//
// runs every line of the plan (run_plan.h) on the plug-ins DIR/<block>EXT
// and prints what they declare and compute; the exit code is 1 when any run
// failed, 2 for bad arguments.
#include <fstream>
#include <iostream>
#include <string>

#include "run_plan.h"

int main(int argc, char** argv) {
  std::string plan_file, folder = ".", extension;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--plan")
      plan_file = argv[i + 1];
    else if (option == "--folder")
      folder = argv[i + 1];
    else if (option == "--extension")
      extension = argv[i + 1];
    else {
      std::cerr << "sfhost: unknown option " << option << '\n';
      return 2;
    }
  }
  if (plan_file.empty() || argc % 2 == 0) {
    std::cerr << "usage: sfhost --plan FILE [--folder DIR] [--extension EXT]\n";
    return 2;
  }
  std::ifstream plan(plan_file);
  if (!plan) {
    std::cerr << "sfhost: cannot read " << plan_file << '\n';
    return 2;
  }
  try {
    bool all_ok = true;
    for (const sfhost::PlanRun& run : sfhost::parse_plan(plan))
      all_ok = sfhost::run_plan_line(run, folder, extension, std::cout) && all_ok;
    return all_ok ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "sfhost: " << e.what() << '\n';
    return 2;
  }
}
