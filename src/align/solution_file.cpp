// Solution files of a pairwise result: the writer, the reader, and the
// evaluation, improvement and refinement of a given solution.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "align/pair_aligner.h"
#include "util/line_reader.h"
#include "util/log.h"
#include "util/output_file.h"
#include "util/run_end.h"
#include "util/text.h"

namespace {

constexpr char kAlignmentTag[] = "[Alignment]";
constexpr char kTranslationTag[] = "[Translation]";
constexpr char kRotationTag[] = "[Rotation]";

// A piece opens a section only when it begins with the tag exactly.
bool begins_with(const char* piece, const char* tag) {
  return std::strncmp(piece, tag, std::strlen(tag)) == 0;
}

// An entry as it is quoted in a refusal: its first 40 characters (then
// "..."), with every byte that is not printable shown by its code.
std::string quoted_entry(const std::string& written) {
  if (written.size() > 40) return printable_text(written.substr(0, 40)) + "...";
  return printable_text(written);
}

// Reads the count entries of a translation or rotation section into values.
// The end of the file, or a section line where a number is expected, ends
// the section early and the remaining values stay as they were; an entry
// that is not a finite number is refused with the file, the section and
// the entry, and a read that fails ends the run.
void read_transform(TextFile& input, const std::string& path, const char* section,
                    double* values, int count) {
  for (int i = 0; i < count; ++i) {
    std::string written;
    const TransformEntry entry = read_transform_entry(input.stream(), values[i], written);
    input.end_run_if_read_failed();
    if (entry == TransformEntry::read) continue;
    if (entry == TransformEntry::end) return;
    input.close();
    log_error("Invalid %s in solution file %s: entry %d, %s, is not a finite number!", section,
              path.c_str(), i, quoted_entry(written).c_str());
    end_run(1);
  }
}

// Skips white space and gives the first character of the entry's token, or
// EOF at the end of the file and before a "[" (which stays unread): the
// section ends there.
int entry_start(FILE* stream) {
  int c = std::getc(stream);
  while (c != EOF && std::isspace(c)) c = std::getc(stream);
  if (c == '[') {
    std::ungetc(c, stream);
    return EOF;
  }
  return c;
}

// An entry's token runs up to white space, a "[" or the end of the file.
bool ends_token(int c) { return c == EOF || std::isspace(c) || c == '['; }

}  // namespace

MapEntry read_map_entry(FILE* stream, int32_t& entry, std::string& written) {
  written.clear();
  int c = entry_start(stream);
  if (c == EOF) return MapEntry::end;
  const auto is_digit = [](int ch) { return ch >= '0' && ch <= '9'; };
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    written += static_cast<char>(c);
    c = std::getc(stream);
  }
  // The magnitude stops growing past the largest one in range.
  const int64_t past = int64_t{1} << 31;
  int64_t magnitude = 0;
  int digits = 0;
  while (is_digit(c)) {
    if (written.size() <= 40) written += static_cast<char>(c);
    if (magnitude <= past) magnitude = magnitude * 10 + (c - '0');
    ++digits;
    c = std::getc(stream);
  }
  if (digits == 0 || !ends_token(c)) {
    // Not an integer: the token as written, as far as it is shown.
    while (!ends_token(c) && written.size() <= 40) {
      written += static_cast<char>(c);
      c = std::getc(stream);
    }
    return MapEntry::not_integer;
  }
  if (c != EOF) std::ungetc(c, stream);
  if (magnitude > (negative ? past : past - 1)) return MapEntry::out_of_range;
  entry = static_cast<int32_t>(negative ? -magnitude : magnitude);
  written.clear();
  return MapEntry::read;
}

TransformEntry read_transform_entry(FILE* stream, double& value, std::string& written) {
  written.clear();
  int c = entry_start(stream);
  if (c == EOF) return TransformEntry::end;
  std::string token;
  while (!ends_token(c)) {
    token += static_cast<char>(c);
    c = std::getc(stream);
  }
  if (c != EOF) std::ungetc(c, stream);
  // The conversion of "%lf" is that of strtod; the number must be the
  // whole token, and a finite one.
  char* stop = nullptr;
  const double number = std::strtod(token.c_str(), &stop);
  if (stop == token.c_str() + token.size() && std::isfinite(number)) {
    value = number;
    return TransformEntry::read;
  }
  written = token.substr(0, 41);
  return TransformEntry::not_finite;
}

void PairAligner::write_solution(const std::string& path) const {
  OutputFile output(path);
  FILE* stream = output.stream();

  std::fprintf(stream, "[Abstact]\n");
  std::fprintf(stream, "Alignment result of %s AND %s\n\n", m_chain_a->m_spec.c_str(),
               m_chain_b->m_spec.c_str());
  std::fprintf(stream, "[Result]\n");
  std::fprintf(stream, " %f %d\n\n", m_rmsd, m_aligned);

  std::fprintf(stream, "[Alignment]\n");
  for (int32_t k = 0; k < m_len_a; ++k) {
    std::fprintf(stream, " %3d", m_map[k]);
    if ((k + 1) % 20 == 0) std::fprintf(stream, "\n");
  }
  std::fprintf(stream, "\n\n");

  std::fprintf(stream, "[Translation]\n");
  std::fprintf(stream, " %lf %lf %lf\n\n", m_translation[0], m_translation[1],
               m_translation[2]);

  std::fprintf(stream, "[Rotation]\n");
  for (int r = 0; r < 3; ++r) {
    std::fprintf(stream, " %lf %lf %lf\n", m_rotation[3 * r], m_rotation[3 * r + 1],
                 m_rotation[3 * r + 2]);
  }
  std::fprintf(stream, "\n");

  output.finish();
}

double PairAligner::evaluate_solution(const std::string& path) {
  compute_weights();

  for (int32_t k = 0; k < m_len_a; ++k) m_map[k] = -1;
  for (int i = 0; i < 3; ++i) m_translation[i] = 0.0;
  for (int i = 0; i < 9; ++i) m_rotation[i] = (i % 4 == 0) ? 1.0 : 0.0;

  TextFile input;
  open_input_file(input, path);
  FILE* stream = input.stream();

  // Pieces of at most 99 characters (the rest of a longer line is passed
  // over); the numbers of a section are read in free layout right after the
  // piece with its tag; the next piece starts where the reads stopped.
  bool has_alignment = false;
  bool has_translation = false;
  bool has_rotation = false;
  char piece[100];
  int length = 0;
  TextFile::Read read;
  while ((read = input.read_line(piece, &length)) == TextFile::Read::line) {
    if (begins_with(piece, kAlignmentTag)) {
      has_alignment = true;
      // The entries end early at the end of the file or at the next
      // section line; a token that is no integer, or one beyond the range
      // of int (which would be read as some other residue), is refused as
      // written.
      for (int32_t k = 0; k < m_len_a; ++k) {
        std::string written;
        const MapEntry entry = read_map_entry(stream, m_map[k], written);
        // A read that fails may have cut the entry short: the run ends
        // before the entry is taken or refused.
        input.end_run_if_read_failed();
        if (entry == MapEntry::read) continue;
        if (entry == MapEntry::end) break;
        written = quoted_entry(written);
        input.close();
        if (entry == MapEntry::not_integer) {
          log_error("Invalid alignment in solution file %s: entry %d, %s, is not an integer!",
                    path.c_str(), k, written.c_str());
        } else {
          log_error(
              "Invalid alignment in solution file %s: entry %d, %s, is out of the range of "
              "residue indices!",
              path.c_str(), k, written.c_str());
        }
        end_run(1);
      }
    } else if (begins_with(piece, kTranslationTag)) {
      has_translation = true;
      read_transform(input, path, "translation", m_translation, 3);
    } else if (begins_with(piece, kRotationTag)) {
      has_rotation = true;
      read_transform(input, path, "rotation", m_rotation, 9);
    }
  }
  if (read == TextFile::Read::nul) refuse_nul_byte(input, path);
  input.close();

  // A solution written for other chains must not pass: an entry that is no
  // residue of chain B would index past chain B and the weight matrix.
  for (int32_t k = 0; k < m_len_a; ++k) {
    if (m_map[k] >= m_len_b) {
      log_error(
          "Invalid alignment in solution file %s: residue %d is aligned to %d, beyond the "
          "last residue of the second chain!",
          path.c_str(), k, m_map[k]);
      end_run(1);
    }
  }

  if (has_alignment) {
    superpose(m_translation, m_rotation, m_map);
  } else {
    if (!has_translation) {
      log_error("Translation matrix is missing!");
      end_run(1);
    }
    if (!has_rotation) {
      log_error("Rotation matrix is missing!");
      end_run(1);
    }
    align_nonsequential(m_translation, m_rotation, m_map, m_params.m_lambda);
  }

  m_aligned = count_aligned(m_map);
  m_rmsd = m_chain_a->rmsd(*m_chain_b, m_translation, m_rotation, m_map);
  log_debug("\tEvaluated: %d, RMSD: %f", m_aligned, m_rmsd);
  return m_rmsd;
}

double PairAligner::improve_solution(const std::string& path) {
  evaluate_solution(path);

  superpose(m_translation, m_rotation, m_map);
  double v = align_nonsequential(m_translation, m_rotation, m_map, m_params.m_lambda);
  log_debug("\t%f", v);

  double prev = std::numeric_limits<double>::infinity();
  while (std::fabs(v - prev) > 0.01) {
    superpose(m_translation, m_rotation, m_map);
    const double next = align_nonsequential(m_translation, m_rotation, m_map, m_params.m_lambda);
    log_debug("\t%f", next);
    if (next > v) {
      log_warning("Not convergent!");
      break;
    }
    prev = v;
    v = next;
  }

  m_aligned = count_aligned(m_map);
  m_rmsd = m_chain_a->rmsd(*m_chain_b, m_translation, m_rotation, m_map);
  log_debug("\tImproved: %d, RMSD: %f", m_aligned, m_rmsd);
  return m_rmsd;
}

double PairAligner::refine() {
  double prev = std::numeric_limits<double>::infinity();
  for (;;) {
    superpose(m_translation, m_rotation, m_map);
    const double v = align_nonsequential(m_translation, m_rotation, m_map, m_params.m_lambda);
    // a difference that is not a number ends the loop as a small one does
    if (!(std::fabs(v - prev) > 0.01)) break;
    prev = v;
  }

  m_aligned = count_aligned(m_map);
  m_rmsd = m_chain_a->rmsd(*m_chain_b, m_translation, m_rotation, m_map);
  return m_rmsd;
}
