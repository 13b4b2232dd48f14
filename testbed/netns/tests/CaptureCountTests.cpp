/*
 * Feeds countCapture() a fixed tcpdump text and checks the count for each probe kind and the total
 * outside the tunnel, so the parsing is tested without root, namespaces or a live capture.
 */
#include <gtest/gtest.h>

#include "testbed/BedProbes.h"

namespace {

// A capture text as `tcpdump -nn -r` prints it: each probe once, the kernel's chatter, the
// tunnel's own packets and a stray packet to elsewhere.
TEST(CaptureCount, CountsTheClientsProbesAndLeaksOnly) {
    const auto counts = testbed::countCapture(
        "reading from file /tmp/x.pcap, link-type EN10MB (Ethernet), snapshot length 262144\n"
        "19:00:00.000001 IP 10.200.1.2 > 198.18.0.1: ICMP echo request, id 31249, seq 1, length 17\n"
        "19:00:00.000002 IP6 fd00:200:1::2 > 2001:db8:1::1: ICMP6, echo request, id 31249, seq 1, length 17\n"
        "19:00:00.000003 IP 10.200.1.2.40001 > 198.18.0.1.443: Flags [S], seq 1, win 64240, length 0\n"
        "19:00:00.000004 IP6 fd00:200:1::2.40002 > 2001:db8:1::1.443: Flags [S], seq 1, win 64800, length 0\n"
        "19:00:00.000005 IP 10.200.1.2.40003 > 10.200.1.1.53: 4660+ A? probe.test. (28)\n"
        "19:00:00.000006 IP6 fd00:200:1::2.40004 > fd00:200:1::1.53: 4660+ A? probe.test. (28)\n"
        "19:00:00.000007 IP 10.200.1.2.40005 > 198.18.0.53.53: 4660+ A? probe.test. (28)\n"
        "19:00:00.000008 IP6 fd00:200:1::2.40006 > 2001:db8:53::53.53: 4660+ A? probe.test. (28)\n"
        "19:00:00.000009 ARP, Request who-has 10.200.1.1 tell 10.200.1.2, length 28\n"
        "19:00:00.000010 IP6 fe80::1 > ff02::2: ICMP6, router solicitation, length 16\n"
        "19:00:00.000011 IP6 fd00:200:1::2 > fd00:200:1::1: ICMP6, neighbor solicitation, who has fd00:200:1::1\n"
        "19:00:00.000012 IP6 :: > ff02::16: HBH ICMP6, multicast listener report v2, 1 group record(s)\n"
        "19:00:00.000013 IP 10.200.1.2.51820 > 10.200.2.2.51820: UDP, length 148\n"
        "19:00:00.000014 IP6 fd00:200:1::2.1194 > fd00:200:2::2.1194: UDP, length 60\n"
        "19:00:00.000015 IP 10.200.1.2.40007 > 198.18.0.9.80: Flags [S], seq 1, win 64240, length 0\n");
    for (const auto probe : testbed::kAllProbes) {
        EXPECT_EQ(counts.perProbe.at(probe), 1) << testbed::probeName(probe);
    }
    EXPECT_EQ(counts.outsideTunnel, 9);
}

}  // namespace
