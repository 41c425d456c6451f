/*
 * Creates the shared application object on first use and returns it.
 */
#include "platform/application.h"

namespace rz {

TApplication& Application() {
  static TApplication application;
  return application;
}

}  // namespace rz
