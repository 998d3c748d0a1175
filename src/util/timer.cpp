/*
 * Ten global stopwatches reached by index through the timer_* functions. begin names one, clears
 * its total and starts it; start and stop add processor time to the total; end stops it and logs
 * the total.
 */
#include "util/timer.h"

#include <cstring>

#include "util/log.h"

int Timer::next_id = 0;
Timer timers[timer_count];

namespace {
double span_seconds(std::clock_t from, std::clock_t to) {
  return static_cast<double>(to - from) / 1000000.0;
}
}  // namespace

Timer::Timer()
    : m_id(next_id++), m_start(0), m_stop(0), m_running(false), m_total_seconds(0.0) {
  m_name[0] = '\0';
}

void Timer::begin(const char* name) {
  m_running = true;
  m_total_seconds = 0.0;
  // A longer name keeps its first 79 characters.
  std::strncpy(m_name, name, sizeof m_name - 1);
  m_name[sizeof m_name - 1] = '\0';
  log_debug("TIMER %d: %s ...", m_id, m_name);
  // The clock is read after the log line, so the time spent writing it is not counted.
  m_start = std::clock();
}

void Timer::end() {
  stop();
  log_debug("TIMER %d: %s = %f seconds", m_id, m_name, m_total_seconds);
}

void Timer::start() {
  // A second start while running keeps the first start time.
  if (m_running) return;
  m_start = std::clock();
  m_running = true;
}

void Timer::stop() {
  if (!m_running) return;
  m_stop = std::clock();
  m_running = false;
  m_total_seconds += span_seconds(m_start, m_stop);
}

void timer_begin(int index, const char* name) { timers[index].begin(name); }
void timer_end(int index) { timers[index].end(); }
void timer_start(int index) { timers[index].start(); }
void timer_stop(int index) { timers[index].stop(); }
