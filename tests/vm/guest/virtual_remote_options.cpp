/*
 * Turns a test's options into the program's argument list: the log, ready file and script are
 * always given, while an unset battery, acceleration or second product adds no flag. A battery of
 * 0x55 becomes "--battery", "85".
 */
#include "tests/vm/guest/virtual_remote_options.h"

namespace vmtest {

std::vector<std::string> RemoteArguments(const TVirtualRemoteOptions& options, const std::string& log,
                                         const std::string& ready) {
  std::vector<std::string> args{"--log", log, "--ready", ready, "--log-inputs", "--script", options.Script};
  if (options.Battery) args.insert(args.end(), {"--battery", std::to_string(*options.Battery)});
  if (!options.Accel.empty()) args.insert(args.end(), {"--accel", options.Accel});
  if (options.SecondProduct) args.insert(args.end(), {"--second-device", std::to_string(*options.SecondProduct)});
  return args;
}

}  // namespace vmtest
