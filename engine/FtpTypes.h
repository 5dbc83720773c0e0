// Small shared types of the FTP engine: transcript styles, trace levels and
// the wait constants of the connection layer.
#pragma once

// The style byte that opens each transcript message.
enum ERTFFormat : unsigned char {
    kRTFStatusS3 = 1,        // status line of the S3 client
    kRTFReply = 3,           // server reply of class 1 to 4
    kRTFCommand = 4,         // command sent
    kRTFConnecting = 5,      // the "Connecting" line
    kRTFNotice = 6,          // engine notice
    kRTFWarning = 7,         // server reply of class 5, warnings
    kRTFAttempt = 8,         // connection-attempt notices
    kRTFRawListing = 98,     // raw listing data
};

// How much of the dialogue a client sends to its transcript.
enum ETraceType : int {
    kTraceNone = 0,
    kTraceNoKeepAlive = 1,   // all but keep-alive and folder-change exchanges
    kTraceAll = 2,
    kTraceWithSegments = 3,  // the only level at which segment connections send
};

// Wait constants, in seconds.
inline constexpr double kSocketTimeout = 0.8;           // send and receive time-outs of a socket
inline constexpr double kConnectPoll = 1.0;             // connect and accept poll step
inline constexpr double kReplyInactivityLimit = 60.0;   // while a control reply is awaited
inline constexpr double kDataInactivityLimit = 900.0;   // any other wait for data
inline constexpr double kWaitProgressInterval = 4.0;    // empty progress message during a wait
inline constexpr double kQuitSendTimeout = 3.0;         // QUIT's send time-out
inline constexpr double kSleepStep = 0.5;               // sleep_sense step
inline constexpr double kUploadCloseLimit = 10.0;       // wait for the server to close an upload's data connection

// The waits of one connection; tests shorten them.
struct SFtpTimings {
    double socketTimeout = kSocketTimeout;
    double connectPoll = kConnectPoll;
    double replyInactivityLimit = kReplyInactivityLimit;
    double dataInactivityLimit = kDataInactivityLimit;
    double waitProgressInterval = kWaitProgressInterval;
    double quitSendTimeout = kQuitSendTimeout;
    double sleepStep = kSleepStep;
    double uploadCloseLimit = kUploadCloseLimit;
};
