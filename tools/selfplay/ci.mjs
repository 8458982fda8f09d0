#!/usr/bin/env node
// The CI self-play run: 24 short games of the engine against itself, covering fixed nodes,
// fixed depth, clock time controls with increment, pondering, Threads 2, MultiPV 3 and
// Chess960, from varied openings. Exits with status 1 on any fault.
//   node tools/selfplay/ci.mjs <engine> [<second engine>]
import { Referee, Side, faultReport } from './referee.mjs';
import { OPENINGS, CHESS960_POSITIONS } from './openings.mjs';
import { chess960Fen, INITIAL_FEN } from './rules.mjs';

const engine1 = process.argv[2];
const engine2 = process.argv[3] ?? engine1;
if (!engine1) {
  console.error('usage: node ci.mjs <engine> [<second engine>]');
  process.exit(2);
}

const pairs = [
  { label: 'nodes 4000', limits: { nodes: 4000 } },
  { label: 'nodes 4000', limits: { nodes: 4000 } },
  { label: 'nodes 20000', limits: { nodes: 20000 } },
  { label: 'depth 5', limits: { depth: 5 } },
  { label: 'depth 7', limits: { depth: 7 } },
  { label: 'clock 3s+50ms', limits: { time: 3000, inc: 50 } },
  { label: 'clock 2s+100ms, both pondering', limits: { time: 2000, inc: 100 }, ponder: [true, true] },
  { label: 'clock 3s+50ms, Threads 2 against 1', limits: { time: 3000, inc: 50 }, options: [{ Threads: '2' }, {}] },
  { label: 'depth 5, MultiPV 3 against 1', limits: { depth: 5 }, options: [{ MultiPV: '3' }, {}] },
  { label: 'movetime 50', limits: { movetime: 50 } },
  { label: 'Chess960, nodes 4000', limits: { nodes: 4000 }, chess960: true },
  { label: 'Chess960, clock 2s+50ms', limits: { time: 2000, inc: 50 }, chess960: true },
];

const referee = new Referee();
const t0 = Date.now();
let games = 0;
let n960 = 0;
for (let i = 0; i < pairs.length; i++) {
  const p = pairs[i];
  const game = { limits: p.limits, maxPlies: 300, chess960: !!p.chess960 };
  if (p.chess960) {
    game.startFen = chess960Fen(CHESS960_POSITIONS[n960++ % CHESS960_POSITIONS.length]);
    game.opening = [];
  } else {
    game.startFen = INITIAL_FEN;
    game.opening = OPENINGS[i % OPENINGS.length].moves.split(' ');
  }
  const base = p.chess960 ? { UCI_Chess960: 'true' } : {};
  const opts = p.options ?? [{}, {}];
  const ponder = p.ponder ?? [false, false];
  const a = new Side({ path: engine1, name: 'A', options: { ...base, ...opts[0] }, ponder: ponder[0] });
  const b = new Side({ path: engine2, name: 'B', options: { ...base, ...opts[1] }, ponder: ponder[1] });
  console.log(`Pair ${i + 1}/${pairs.length}: ${p.label}, ${p.chess960 ? game.startFen : OPENINGS[i % OPENINGS.length].name}`);
  games += (await referee.playPair(a, b, game)).length;
}

const st = referee.stats;
console.log(`${games} games, ${st.moves} moves, ${st.ponderhits} ponderhits, ${st.ponderMisses} ponder misses, ` +
  `${Math.round((Date.now() - t0) / 1000)} s`);
if (referee.faults.length) {
  console.log(`${referee.faults.length} fault(s):\n${faultReport(referee.faults)}`);
  process.exit(1);
}
if (games < 20) {
  console.log(`only ${games} games were played`);
  process.exit(1);
}
console.log('No faults.');
