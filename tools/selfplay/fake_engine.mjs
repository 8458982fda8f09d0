#!/usr/bin/env node
// A deliberately faulty UCI engine for the referee's own tests: plays the first legal move,
// except for the fault named by its first argument, which it commits at its third search.
//   illegal | crash | hang | double | badinfo | slow | silent-quit | good
import { createInterface } from 'node:readline';
import { positionFromFen, INITIAL_FEN, parseEngineMove, engineMoveText } from './rules.mjs';

const mode = process.argv[2] ?? 'good';
let pos = positionFromFen(INITIAL_FEN);
let chess960 = false;
let searches = 0;
const out = (l) => process.stdout.write(l + '\n');

function firstLegal() {
  for (const [from, dests] of pos.allDests()) for (const to of dests) return engineMoveText(pos, { from, to }, chess960);
  return '0000';
}

const rl = createInterface({ input: process.stdin });
rl.on('line', (line) => {
  const t = line.trim().split(/\s+/);
  if (t[0] === 'uci') out('id name Fake\nuciok');
  else if (t[0] === 'isready') out('readyok');
  else if (t[0] === 'setoption' && /UCI_Chess960 value true/.test(line)) chess960 = true;
  else if (t[0] === 'position') {
    const mi = t.indexOf('moves');
    const fen = t[1] === 'startpos' ? INITIAL_FEN : t.slice(2, mi < 0 ? undefined : mi).join(' ');
    pos = positionFromFen(fen);
    if (mi >= 0) for (const m of t.slice(mi + 1)) pos.play(parseEngineMove(pos, m, chess960).move);
  } else if (t[0] === 'go') {
    searches++;
    const fault = searches === 3 ? mode : 'good';
    const best = firstLegal();
    if (fault === 'crash') process.exit(3);
    if (fault === 'hang') return;
    if (fault === 'illegal') return out('bestmove a1a1');
    if (fault === 'badinfo') out('info depth 1 score cp x pv ' + best);
    if (fault === 'slow') {
      setTimeout(() => out('bestmove ' + best), 1500);
      return;
    }
    out(`info depth 1 score cp 0 nodes 1 pv ${best}`);
    out('bestmove ' + best);
    if (fault === 'double') out('bestmove ' + best);
  } else if (t[0] === 'quit') process.exit(mode === 'silent-quit' ? 1 : 0);
});
