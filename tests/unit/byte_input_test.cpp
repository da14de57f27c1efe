/*
 * Runs ByteInput on real descriptors (pipes, a temporary file, a directory) and checks which keys
 * come out of waitKey(). The fixture owns both pipe ends: a test sends bytes, closes the writer to
 * end the input, and reads keys until endOfInput. Other tests cover line ends, input written by a
 * second thread, and stop requests, which leave waitKey() as an exception.
 */
#include "runner/byte_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "core/run_error.h"

namespace vellora {
namespace {

constexpr Key kEnd = Key::of(KeyKind::endOfInput);

// A pipe whose read end feeds a ByteInput; the write end is closed to end the input.
class ByteInputTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    closeWriter();
    close(fds_[0]);
  }
  // One write() must take all the bytes; a short write fails the test.
  void send(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), std::ssize(bytes));
  }
  // The -1 marks the end as closed, so that TearDown() does not close the same number again after
  // a test has done so.
  void closeWriter() {
    if (fds_[1] >= 0) {
      close(fds_[1]);
      fds_[1] = -1;
    }
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(ByteInputTest, EveryByteIsTheKeyWithThatCodeThenTheEndForever) {
  ByteInput input(reader());
  // The length is given because the first byte is zero, where a plain C string would end. The
  // literal is split because \x would otherwise take the 'A' as another hex digit.
  send(
      std::string_view("\x00"
                       "A\xFF\r\n\x03",
                       6));
  closeWriter();
  const Key expected[] = {Key::chr(0x00), Key::chr('A'), Key::chr(0xFF), Key::chr(13), Key::chr(10),
                          Key::chr(3),    kEnd,          kEnd,           kEnd};
  // The end is asked for three times: it is a lasting state, not a key that is used up.
  for (const Key& key : expected) {
    EXPECT_EQ(input.waitKey(), key);
  }
  EXPECT_FALSE(input.keyWaiting());
}

TEST(ByteInputLineEnds, LineFeedEndsALineUnlessItFollowsACarriageReturn) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::vector<Key> keys;
  };
  const Key cr = Key::chr(13);
  const Key ctrl_j = Key::chr(10);
  // Only the byte directly before a line feed counts. In "\n\r\n" the first line feed becomes 13,
  // the carriage return is 13 itself, and the last line feed stays 10.
  const Case cases[] = {
      {"LF line ends", "5\n12\n", {Key::chr('5'), cr, Key::chr('1'), Key::chr('2'), cr}},
      {"CR LF line ends", "5\r\n", {Key::chr('5'), cr, ctrl_j}},
      {"an empty LF line", "\n\n", {cr, cr}},
      {"LF first", "\n5", {cr, Key::chr('5')}},
      {"CR alone", "5\r6\r", {Key::chr('5'), cr, Key::chr('6'), cr}},
      {"CR CR LF", "\r\r\n", {cr, cr, ctrl_j}},
      {"LF CR LF", "\n\r\n", {cr, cr, ctrl_j}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.bytes.data(), c.bytes.size()), std::ssize(c.bytes));
    // The few bytes fit in the pipe's buffer, so they can be written and the writer closed before
    // anything reads.
    close(fds[1]);
    {
      // The inner scope ends the ByteInput before its descriptor is closed.
      ByteInput input(fds[0]);
      for (const Key& key : c.keys) {
        EXPECT_EQ(input.waitKey(), key);
      }
      EXPECT_EQ(input.waitKey(), kEnd);
    }
    close(fds[0]);
  }
}

// The carriage return before a line feed may have come in an earlier read.
TEST_F(ByteInputTest, LineFeedAfterACarriageReturnOfAnEarlierChunkStaysCtrlJ) {
  ByteInput input(reader());
  send("7\r");
  EXPECT_EQ(input.waitKey(), Key::chr('7'));
  EXPECT_EQ(input.waitKey(), Key::chr(13));
  send("\n8\n");
  EXPECT_EQ(input.waitKey(), Key::chr(10));
  EXPECT_EQ(input.waitKey(), Key::chr('8'));
  EXPECT_EQ(input.waitKey(), Key::chr(13));
}

TEST_F(ByteInputTest, KeyWaitingAndDiscardKeepEveryByte) {
  ByteInput input(reader());
  EXPECT_FALSE(input.keyWaiting());
  send("ab");
  EXPECT_TRUE(input.keyWaiting());
  // Discarding must leave the bytes of a ByteInput unread: 'a' and 'b' still arrive below.
  input.discardTypeahead();
  EXPECT_TRUE(input.keyWaiting());
  EXPECT_EQ(input.waitKey(), Key::chr('a'));
  EXPECT_EQ(input.waitKey(), Key::chr('b'));
  EXPECT_FALSE(input.keyWaiting());
  closeWriter();
  // A closed pipe polls as readable, yet no key is waiting.
  EXPECT_FALSE(input.keyWaiting());
  EXPECT_EQ(input.waitKey(), kEnd);
}

// More than one chunk, written while the reader waits and peeks: nothing lost, nothing reordered.
TEST_F(ByteInputTest, LongInputFromAnotherThreadArrivesWhole) {
  ByteInput input(reader());
  // More than a Linux pipe holds by default (64 KiB), so the writer has to block until the reader
  // catches up.
  std::vector<char> bytes(100'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte is 7 more than the one before, modulo 256, so all 256 values come up. A line feed
    // (10) thus follows a 3 and is expected as 13.
    bytes[i] = static_cast<char>((i * 7) % 256);
  }
  std::thread writer_thread([&] {
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
      send(std::string_view(bytes.data() + at, 1000));
    }
    closeWriter();
  });
  bool all_same = true;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Peeking at every third byte puts polls between reads at changing places in a chunk.
    if (i % 3 == 0) {
      static_cast<void>(input.keyWaiting());
    }
    const Key key = input.waitKey();
    // A line feed that does not follow a carriage return ends the line as one does.
    const bool line_end = bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r');
    const Key expected = Key::chr(line_end ? 13 : static_cast<std::uint8_t>(bytes[i]));
    if (all_same && key != expected) {
      ADD_FAILURE() << "byte " << i;
      all_same = false;  // read on all the same, so that the writer is not left blocked
    }
  }
  // The thread changes fds_ through closeWriter(), so it must have finished before TearDown()
  // looks there.
  writer_thread.join();
  EXPECT_EQ(input.waitKey(), kEnd);
}

TEST_F(ByteInputTest, StopFromAnotherThreadEndsABlockedWait) {
  ByteInput input(reader());
  std::thread stopper([&] {
    // The pause lets the main thread block in waitKey() first. The outcome is the same if it does
    // not, since a stop requested earlier also throws.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    input.requestStop(SIGTERM);
  });
  try {
    static_cast<void>(input.waitKey());
    ADD_FAILURE() << "waitKey returned";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signalNumber(), SIGTERM);
  }
  stopper.join();
  // Input that is ready at once does not keep a stopped program going; the first signal stays.
  send("1");
  input.requestStop(SIGHUP);
  try {
    static_cast<void>(input.waitKey());
    ADD_FAILURE() << "waitKey returned";
  } catch (const StopRequest& stop) {
    EXPECT_EQ(stop.signalNumber(), SIGTERM);
  }
}

TEST(ByteInputSources, FileAndReadErrorEnd) {
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_GE(fputs("7\r", file), 0);
  // ByteInput reads the descriptor beneath stdio, so the text must leave stdio's buffer and the
  // offset must return to the start.
  ASSERT_EQ(fflush(file), 0);
  rewind(file);
  {
    ByteInput input(fileno(file));
    EXPECT_EQ(input.waitKey(), Key::chr('7'));
    EXPECT_EQ(input.waitKey(), Key::chr('\r'));
    EXPECT_EQ(input.waitKey(), kEnd);
  }
  fclose(file);

  // A directory polls readable but every read fails.
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  {
    ByteInput input(directory);
    EXPECT_EQ(input.waitKey(), kEnd);
    EXPECT_EQ(input.waitKey(), kEnd);
  }
  close(directory);
}

}  // namespace
}  // namespace vellora
