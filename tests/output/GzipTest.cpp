// Compressed tables: a member for each marked piece, so that the file cut at
// any mark is a whole gzip file. (Reading them back: TableReaderTest.)

#include "output/Gzip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "output/OutputFile.h"
#include "tests/output/GzipText.h"
#include "tests/output/OutputTestSupport.h"

namespace {

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What stands in a sink below the compression: the bytes and the marks.
class TCompressedBytesSink final : public TOutputSink {
 public:
  void Write(std::string_view bytes) override { Bytes.append(bytes); }
  void Mark() override { Marks.push_back(Bytes.size()); }
  const std::string& Name() const override { return name_; }
  std::string Bytes;
  std::vector<std::size_t> Marks;

 private:
  std::string name_ = "t.csv.gz";
};

TEST(Gzip, TheSinkWritesAWholeMemberAtEveryMark) {
  OutputTest::TTempFolder folder;
  TCompressedBytesSink below;
  TGzipSink sink(below);
  sink.Write("run,seed\n");
  sink.Write("0,7\n");
  sink.Mark();
  sink.Mark();  // nothing new: no empty member
  sink.Write("1,8\n");
  sink.Mark();
  sink.Write("2,9 not marked");
  ASSERT_EQ(below.Marks.size(), 3u);
  EXPECT_EQ(below.Marks[0], below.Marks[1]);
  EXPECT_EQ(below.Bytes.size(), below.Marks.back()) << "what is not marked is not written";
  // each mark is a place where the file is a whole gzip file
  for (std::size_t mark : {below.Marks[0], below.Marks[2]}) {
    const std::string path = folder / "cut.gz";
    WriteAll(path, below.Bytes.substr(0, mark));
    EXPECT_EQ(OutputTest::GzipText(path),
              mark == below.Marks[0] ? "run,seed\n0,7\n" : "run,seed\n0,7\n1,8\n");
  }
  // the same text gives the same member
  EXPECT_EQ(below.Bytes.substr(0, below.Marks[0]), Gzip::Member("run,seed\n0,7\n"));
}

TEST(Gzip, CompressedNamesEndInGzInAnyCase) {
  for (const char* compressed : {"a/t.csv.gz", "T.CSV.GZ", "t.csv.Gz", "t.gZ"}) {
    EXPECT_TRUE(Gzip::Compressed(compressed)) << compressed;
  }
  for (const char* plain : {"t.csv", ".gz", "t.csv.gzip", "t.csvgz", "t.csv.g"}) {
    EXPECT_FALSE(Gzip::Compressed(plain)) << plain;
  }
}

}  // namespace
