#pragma once
// The one Qt application of the benchmark program, made at first use, for
// the benchmarks that run Qt's event loop.
#include <QCoreApplication>

namespace bench {

inline QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "corvane_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

}  // namespace bench
