# floor-lot.sml: the handler of a floor of handlers (scripts/gem-floor.sh).
#
#   orx-handler-sim --no-prompt --scenario sim/scenarios/floor-lot.sml unix:/tmp/orx-board.sock
#
# The handler waits for the host: a lot start it is asked for (S2F111, the
# remote command LOTSTART a GEM host sends through orx-gem) is accepted and
# the lot runs at once: the handler reports that it runs, shows the device
# count on its panel display (page 0, field 4), ends the lot with 322
# devices of 500 and stops, all within a second.

ack S2F111 0                              # lot start accepted
ack S2F119 0                              # lot end accepted

on S2F111 send S2F105 W <B 1>.            # start: running
on S2F111 after 200 ms send S2F151 <L <I2 2 0 4 1> <I4 120 0>>.
on S2F111 after 400 ms send S2F151 <L <I2 2 0 4 1> <I4 322 0>>.
on S2F111 after 500 ms send S2F117 W      # lot end: 322 devices of 500
  <L[3] <B 1> <U2 322> <U2 500>>.
on S2F111 after 600 ms send S2F107 W <B 1>.   # stop
