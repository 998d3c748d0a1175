/*
 * Tests the global timer table and the functions that drive its entries by id: begin names and
 * starts a timer, stop and start pause and resume it, and end stops it and reports the total. The
 * fixture raises the debug level so that begin and end write their lines to standard error, and
 * sets it back to information after each test. The table is shared state that lasts across tests,
 * so each test works on its own entry. The timed spans are compared with std::clock readings, so
 * burn spends processor time instead of waiting.
 */
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "util/log.h"

namespace {

// Uses processor time until the clock has advanced by at least ticks.
void burn(std::clock_t ticks) {
  // std::clock counts processor time, so idle waiting would not advance it; the volatile sink
  // keeps the compiler from removing the busy loop.
  const std::clock_t from = std::clock();
  volatile double sink = 0.0;
  while (std::clock() - from < ticks) {
    for (int i = 0; i < 1000; ++i) sink = sink + 1.0;
  }
}

double seconds(std::clock_t from, std::clock_t to) {
  // Divides by one million, the CLOCKS_PER_SEC that POSIX fixes, so burn(2000) is two milliseconds
  // of processor time.
  return static_cast<double>(to - from) / 1000000.0;
}

std::string end_line(int id, const char* name, double total) {
  char text[256];
  // %f writes six decimals, so a total of 0.002 appears as 0.002000.
  std::snprintf(text, sizeof text, "TIMER %d: %s = %f seconds\n", id, name, total);
  return text;
}

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { set_debug_level(level_debug); }
  void TearDown() override { set_debug_level(level_information); }
};

TEST_F(TimerTest, TableIsNumberedFromZero) {
  for (int i = 0; i < timer_count; ++i) EXPECT_EQ(timers[i].m_id, i);
  // The shared id counter stands at the table size once the table exists.
  EXPECT_EQ(Timer::next_id, timer_count);
}

TEST_F(TimerTest, BeginAndEndWriteTheirDebugLines) {
  testing::internal::CaptureStderr();
  timer_begin(1, "Pairwise alignment");
  burn(2000);
  timer_end(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(timers[1].m_running);
  // The test expects the total to be exactly this division of stop minus start, with no other
  // rounding.
  EXPECT_EQ(timers[1].m_total_seconds, seconds(timers[1].m_start, timers[1].m_stop));
  EXPECT_GT(timers[1].m_total_seconds, 0.0);
  EXPECT_EQ(err, "TIMER 1: Pairwise alignment ...\n" +
                     end_line(1, "Pairwise alignment", timers[1].m_total_seconds));
}

TEST_F(TimerTest, BelowDebugLevelNothingIsWrittenButTimeIsMeasured) {
  set_debug_level(level_verbose);
  testing::internal::CaptureStderr();
  timer_begin(2, "Multiple alignment");
  const std::clock_t before = std::clock();
  burn(2000);
  const std::clock_t after = std::clock();
  timer_end(2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The begin and end readings enclose before and after, so the total can only be at least their
  // span.
  EXPECT_GE(timers[2].m_total_seconds, seconds(before, after));
  EXPECT_STREQ(timers[2].m_name, "Multiple alignment");
}

TEST_F(TimerTest, EndOfANeverBegunTimer) {
  testing::internal::CaptureStderr();
  timer_end(7);
  // An entry never begun has an empty name, a zero total and a zero stop, and end leaves the stop
  // at zero.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "TIMER 7:  = 0.000000 seconds\n");
  EXPECT_EQ(timers[7].m_total_seconds, 0.0);
  EXPECT_EQ(timers[7].m_stop, 0);
}

TEST_F(TimerTest, SecondEndReadsNoClock) {
  timer_begin(3, "twice");
  burn(1000);
  timer_end(3);
  const std::clock_t stop = timers[3].m_stop;
  const double total = timers[3].m_total_seconds;
  burn(1000);
  testing::internal::CaptureStderr();
  // The timer is already stopped, so this end reuses the stored stop and total, and the burn
  // before it is not counted.
  timer_end(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), end_line(3, "twice", total));
  EXPECT_EQ(timers[3].m_stop, stop);
  EXPECT_EQ(timers[3].m_total_seconds, total);
}

TEST_F(TimerTest, BeginOnARunningTimerStartsAgain) {
  timer_begin(4, "first");
  burn(3000);
  timer_stop(4);
  timer_start(4);
  const std::clock_t before = std::clock();
  // Beginning again discards the accumulated total and takes a fresh start reading, even while the
  // timer runs.
  timer_begin(4, "second");
  EXPECT_TRUE(timers[4].m_running);
  EXPECT_EQ(timers[4].m_total_seconds, 0.0);
  EXPECT_GE(timers[4].m_start, before);
  EXPECT_STREQ(timers[4].m_name, "second");
  timer_end(4);
  EXPECT_EQ(timers[4].m_total_seconds, seconds(timers[4].m_start, timers[4].m_stop));
}

TEST_F(TimerTest, StoppedTimeIsNotCounted) {
  const std::clock_t c0 = std::clock();
  timer_begin(5, "spans");
  const std::clock_t b0 = std::clock();
  burn(2000);
  const std::clock_t b1 = std::clock();
  timer_stop(5);
  const std::clock_t c1 = std::clock();
  burn(20000);  // not counted
  const std::clock_t c2 = std::clock();
  timer_start(5);
  const std::clock_t b2 = std::clock();
  burn(2000);
  const std::clock_t b3 = std::clock();
  timer_end(5);
  const std::clock_t c3 = std::clock();

  const double total = timers[5].m_total_seconds;
  // Each span lies between the readings taken around it.
  EXPECT_GE(total + 1e-12, seconds(b0, b1) + seconds(b2, b3));
  EXPECT_LE(total, seconds(c0, c1) + seconds(c2, c3) + 1e-12);
  // The 20000-tick pause between stop and start is left out, so the total stays below the whole
  // window.
  EXPECT_LT(total, seconds(c0, c3));
}

TEST_F(TimerTest, StartWhileRunningAndStopWhileStoppedChangeNothing) {
  timer_begin(6, "idle");
  const std::clock_t start = timers[6].m_start;
  burn(1000);
  // start on a running timer keeps its first start reading and its zero total.
  timer_start(6);
  EXPECT_EQ(timers[6].m_start, start);
  EXPECT_TRUE(timers[6].m_running);
  EXPECT_EQ(timers[6].m_total_seconds, 0.0);

  timer_stop(6);
  const std::clock_t stop = timers[6].m_stop;
  const double total = timers[6].m_total_seconds;
  burn(1000);
  testing::internal::CaptureStderr();
  timer_stop(6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // stop writes nothing
  EXPECT_EQ(timers[6].m_stop, stop);
  EXPECT_EQ(timers[6].m_total_seconds, total);
  EXPECT_FALSE(timers[6].m_running);
}

TEST_F(TimerTest, LongNameKeepsItsFirst79Characters) {
  const std::string name(100, 'n');
  const std::string kept(79, 'n');
  testing::internal::CaptureStderr();
  // The stored name keeps at most 79 characters, and a name of exactly 79 is kept whole.
  timer_begin(8, name.c_str());
  timer_end(8);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(timers[8].m_name), kept);
  EXPECT_EQ(err, "TIMER 8: " + kept + " ...\n" + end_line(8, kept.c_str(),
                                                          timers[8].m_total_seconds));

  const std::string exact(79, 'e');
  timer_begin(8, exact.c_str());
  EXPECT_EQ(std::string(timers[8].m_name), exact);
}

TEST_F(TimerTest, OperationsOnATimerObject) {
  // No other test uses entry 9, so it is still idle, with an empty name.
  Timer& timer = timers[9];
  EXPECT_FALSE(timer.m_running);
  EXPECT_STREQ(timer.m_name, "");
  testing::internal::CaptureStderr();
  timer.begin("object");
  burn(1000);
  timer.stop();
  const double first = timer.m_total_seconds;
  timer.start();
  burn(1000);
  timer.end();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_GT(timer.m_total_seconds, first);
  EXPECT_EQ(err, "TIMER 9: object ...\n" + end_line(9, "object", timer.m_total_seconds));
}

}  // namespace
