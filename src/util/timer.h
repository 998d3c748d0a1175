// Ten numbered processor-time stopwatches.
#pragma once

#include <ctime>

// Fields are public; m_total_seconds adds up each start-to-stop span until begin clears it.
class Timer {
 public:
  Timer();

  void begin(const char* name);
  void end();
  void start();
  void stop();

  // Shared counter that gives each Timer its m_id in construction order.
  static int next_id;

  int m_id;
  std::clock_t m_start;
  std::clock_t m_stop;
  bool m_running;
  double m_total_seconds;
  char m_name[80];
};

constexpr int timer_count = 10;
extern Timer timers[timer_count];

void timer_begin(int index, const char* name);
void timer_end(int index);
void timer_start(int index);
void timer_stop(int index);
