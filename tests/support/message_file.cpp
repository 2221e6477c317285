/*
 * Composes the text that a call is expected to leave on disk, for comparison byte by byte. Text
 * written with plain line feeds goes through crlf once; pieces that already hold CR LF are joined
 * outside it, since a second pass would give CR CR LF.
 */
#include "message_file.h"

#include "files.h"

const char kNavigationDone[] = "Navigation completed\r\n";
const char kNoRecordsLine[] = "There are no FLOW records in this quad.\r\n";

std::string Fields::request() const {
  return checks + "`" + reach + "`" + cu + "`" + view + "`" + data + "`" + dir;
}

std::string message_head(const Fields &f, int32_t reach) {
  // Folder and view are joined without a separator, so each has to bring its own '/': dir "/a/"
  // and view "net/" give the results path /a/net/results.txt.
  const std::string prefix = f.dir + f.view;
  return crlf("Checks: " + f.checks + "\nReach: " + std::to_string(reach) + "\nCU: " + f.cu +
              "\nData Path: " + f.data + "\nMessage File: " + f.dir + f.cu + ".out\nViewName: " +
              f.view + "\n\n\nPath: " + prefix + ", Output File: " + prefix + "results.txt\n");
}

std::string load_head(const std::string &table_path) {
  return crlf("\nReading FLOW file into structure array\nPath: " + table_path + "\n");
}

std::string skipped_line(int64_t skipped) {
  return "Skipped " + std::to_string(skipped) + " lines of the DFLOW file with fewer than four fields\r\n";
}

std::string load_done(int64_t records, int64_t skipped) {
  std::string text;
  if (skipped != 0) text += skipped_line(skipped);
  // Subscripts count from 0, so 5 records end at 4.
  text += crlf("Successfully read " + std::to_string(records) + " records from the DFLOW file\n" +
               "Subscripts range from 0 to " + std::to_string(records - 1) + "\n\nRead_all completed\n");
  return text;
}

std::string output_lines(const std::vector<int32_t> &reaches, bool n01) {
  std::string text;
  // An estimate: 13 bytes of label and 2 of line end leave 9 for the number, and longer ones just
  // make the string grow.
  text.reserve(reaches.size() * 24);
  for (int32_t reach : reaches) {
    text += n01 ? "Output ROID: " : "Output Roid: ";
    text += std::to_string(reach);
    text += "\r\n";
  }
  return text;
}

std::string table_not_opened(const std::string &table_path) {
  return crlf("The input file " + table_path + " was not opened\nThe file dflow.txt was not opened.\n");
}

std::string results_not_opened(const std::string &results_path) {
  return "The output file " + results_path + " was not opened\r\n";
}

std::string results_text(const std::vector<int32_t> &reaches) {
  std::string text = "\"com_id\"\r\n";
  text.reserve(reaches.size() * 10);
  for (int32_t reach : reaches) {
    if (reach == 0) continue;
    text += std::to_string(reach);
    text += "\r\n";
  }
  return text;
}
