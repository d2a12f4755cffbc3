// kvfw_write_image plain|firmware INPUT.srec OUTPUT: the S-record text of
// INPUT stored as a probe image file.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "image_writer.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::string(argv[1]) != "plain" && std::string(argv[1]) != "firmware")) {
    std::cerr << "usage: kvfw_write_image plain|firmware INPUT.srec OUTPUT\n";
    return 2;
  }
  // Binary mode keeps carriage returns and line feeds as they are in INPUT.
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "kvfw_write_image: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::ostringstream text;
  // An empty INPUT is accepted and gives a file that holds the header alone.
  text << in.rdbuf();
  const auto mode = std::string(argv[1]) == "firmware" ? kvimage::Mode::firmware : kvimage::Mode::plain;
  // Any existing OUTPUT is replaced. Exit code 1 means a file could not be read or written, 2 a
  // wrong call.
  if (!kvimage::write_image(argv[3], text.str(), mode)) {
    std::cerr << "kvfw_write_image: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
