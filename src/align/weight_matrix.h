// Dense rows-by-columns table of doubles in one contiguous block.
#pragma once

#include <vector>

class WeightMatrix {
 public:
  int rows() const { return m_rows; }
  int cols() const { return m_cols; }
  bool empty() const { return m_rows == 0; }

  // Gives the table rows x cols entries, every one set to value.
  void assign(int rows, int cols, double value) {
    m_rows = rows;
    m_cols = cols;
    m_data.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), value);
  }
  void fill(double value) { m_data.assign(m_data.size(), value); }

  double* operator[](int row) { return m_data.data() + static_cast<size_t>(row) * m_cols; }
  const double* operator[](int row) const {
    return m_data.data() + static_cast<size_t>(row) * m_cols;
  }

 private:
  int m_rows = 0;
  int m_cols = 0;
  std::vector<double> m_data;
};
