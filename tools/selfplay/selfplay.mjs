#!/usr/bin/env node
// Plays a match between two UCI engines and reports the result and every protocol fault.
//   node selfplay.mjs --engine1 PATH [--engine2 PATH] [--games N] (--nodes N | --depth N |
//        --movetime MS | --tc MS+INC) [--option1 Name=Value]... [--option2 Name=Value]...
//        [--ponder1] [--ponder2] [--chess960] [--max-plies N]
// Exits with status 1 when any fault (illegal move, crash, hang, time loss, malformed output) occurred.
import { parseMatchArgs } from './match_args.mjs';
import { Referee, Side, faultReport } from './referee.mjs';
import { OPENINGS, CHESS960_POSITIONS } from './openings.mjs';
import { chess960Fen, INITIAL_FEN } from './rules.mjs';

function parseArgs(argv) {
  const a = parseMatchArgs(argv, { games: 2 }, (k, v, args) => {
    if (k === '--ponder1') args.ponder1 = true;
    else if (k === '--ponder2') args.ponder2 = true;
    else if (k === '--chess960') args.chess960 = true;
    else return false;
    return true;
  });
  if (!a.nodes && !a.depth && !a.movetime && !a.time) a.nodes = 5000;
  return a;
}

const args = parseArgs(process.argv.slice(2));
const referee = new Referee();
const limits = { nodes: args.nodes, depth: args.depth, movetime: args.movetime, time: args.time, inc: args.inc };
const score = { first: 0, second: 0, draws: 0 };

for (let g = 0; g < args.games; g += 2) {
  const n = g / 2;
  const game = { limits, maxPlies: args.maxPlies, chess960: !!args.chess960 };
  if (args.chess960) {
    game.startFen = chess960Fen(CHESS960_POSITIONS[n % CHESS960_POSITIONS.length]);
    game.opening = [];
  } else {
    game.startFen = INITIAL_FEN;
    game.opening = OPENINGS[n % OPENINGS.length].moves.split(' ');
  }
  const chessOpt = args.chess960 ? { UCI_Chess960: 'true' } : {};
  const a = new Side({ path: args.engine1, name: 'engine1', options: { ...chessOpt, ...args.options1 }, ponder: args.ponder1 });
  const b = new Side({ path: args.engine2, name: 'engine2', options: { ...chessOpt, ...args.options2 }, ponder: args.ponder2 });
  console.log(`Pair ${n + 1}: ${args.chess960 ? game.startFen : OPENINGS[n % OPENINGS.length].name}`);
  for (const r of await referee.playPair(a, b, game)) {
    if (r.result === '1/2-1/2') score.draws++;
    else if (r.result === '1-0') score[r.white === 'engine1' ? 'first' : 'second']++;
    else if (r.result === '0-1') score[r.black === 'engine1' ? 'first' : 'second']++;
  }
}

console.log(`Score engine1 - engine2: +${score.first} -${score.second} =${score.draws}`);
if (referee.faults.length) {
  console.log(`${referee.faults.length} fault(s):\n${faultReport(referee.faults)}`);
  process.exit(1);
}
console.log('No faults.');
