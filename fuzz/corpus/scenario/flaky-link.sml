# flaky-link.sml: a handler on a link that misbehaves, over and over.
#
# Each time the host has answered the handler's announcement (S1F66):
#   1 s   a start report goes out with a spoiled checksum (the host drops it),
#   2 s   the same report again, whole (the host fires Start),
#   3 s   link status 1, then 2,
#   4 s   a display report with fewer values than it should carry (the host
#         takes 0 for the missing ones),
#   6 s   the link goes down (link status 4),
#   8 s   the handler announces itself again, and all of it starts over.
# Meanwhile requests are answered late or not at all: the start request a
# second late, the temperature request never (the host times out after 50 s),
# the status request with an item of the wrong kind.

delay S2F101 1 s
withhold S2F131
malformed S1F101

on S1F66 after 1 s corrupt 1
on S1F66 after 1 s send S2F105 W <B 1>.
on S1F66 after 2 s send S2F105 W <B 2>.
on S1F66 after 3 s link 1
on S1F66 after 3500 ms link 2
on S1F66 after 4 s send S2F151 <L <I2 2 0 4>>.
on S1F66 after 6 s link 4
on S1F66 after 8 s announce
