// The expected text of what a call writes: the message file piece by piece,
// CR LF ended as on disk, and the results file.
#ifndef MARVOT_TESTS_SUPPORT_MESSAGE_FILE_H_
#define MARVOT_TESTS_SUPPORT_MESSAGE_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

// The six fields of a request.
struct Fields {
  std::string checks, reach, cu, view, data, dir;
  std::string request() const;
};

// The message file up to and including its line 2 (the echo block and the
// paths), for `reach` as the library converts it.
std::string message_head(const Fields &f, int32_t reach);

// The load stage's first two lines for the table at `table_path`.
std::string load_head(const std::string &table_path);

// The line that counts `skipped` lines with fewer than four fields.
std::string skipped_line(int64_t skipped);

// The load statistics and "Read_all completed" for `records` records, with
// the Skipped line when `skipped` is not 0.
std::string load_done(int64_t records, int64_t skipped = 0);

// Message lines for each reach: "Output ROID" (N01) or "Output Roid".
std::string output_lines(const std::vector<int32_t> &reaches, bool n01);

// The last line of a call that ran to its end.
extern const char kNavigationDone[];

// The last line of a call whose table holds no record.
extern const char kNoRecordsLine[];

// The last lines of a call whose table at `table_path` was not opened.
std::string table_not_opened(const std::string &table_path);

// The last line of a call whose results file at `results_path` was not opened.
std::string results_not_opened(const std::string &results_path);

// The results file holding `reaches`; reach 0 is never written.
std::string results_text(const std::vector<int32_t> &reaches);

#endif  // MARVOT_TESTS_SUPPORT_MESSAGE_FILE_H_
