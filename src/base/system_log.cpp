/*
 * Reports front-end failures to the system log, one connection per message.
 */
#include "base/system_log.h"

#include <syslog.h>

void SystemLog(const char* message) {
  openlog("Vantix", LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%s ", message);
  closelog();
}
