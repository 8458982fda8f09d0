#!/usr/bin/env node
// Plays a match of many game pairs in parallel and reports the score with an Elo estimate.
//   node match.mjs --engine1 PATH [--engine2 PATH] --openings FILE --games N --concurrency K
//        (--tc MS+INC | --nodes N | --depth N | --movetime MS) [--option1 Name=Value]... [--option2 ...]
// FILE holds one opening per line: a start FEN, a bar, and the moves in UCI notation. Each opening is
// played twice with colours exchanged. The Elo interval (95%) comes from the spread of the pair scores.
import { readFileSync } from 'node:fs';
import { parseMatchArgs } from './match_args.mjs';
import { Referee, Side, faultReport } from './referee.mjs';

function parseArgs(argv) {
  const a = parseMatchArgs(argv, { games: 100, concurrency: 1 }, (k, v, args) => {
    if (k === '--openings') args.openings = v();
    else if (k === '--concurrency') args.concurrency = Number(v());
    else return false;
    return true;
  });
  if (!a.openings) throw new Error('--openings is required');
  return a;
}

// Elo of a score share, and its 95% interval from the pair scores.
export function eloSummary(pairScores) {
  const n = pairScores.length;
  const mean = pairScores.reduce((s, x) => s + x, 0) / n;
  const variance = pairScores.reduce((s, x) => s + (x - mean) ** 2, 0) / Math.max(1, n - 1);
  const sigma = Math.sqrt(variance / n);
  const elo = (p) => (p <= 0 ? -Infinity : p >= 1 ? Infinity : -400 * Math.log10(1 / p - 1));
  return { score: mean, elo: elo(mean), low: elo(mean - 1.96 * sigma), high: elo(mean + 1.96 * sigma) };
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const openings = readFileSync(args.openings, 'utf8').split('\n').filter((l) => l.includes('|'));
  const pairs = Math.ceil(args.games / 2);
  if (openings.length < pairs) throw new Error(`${pairs} pairs need as many openings; the file has ${openings.length}`);
  const limits = { nodes: args.nodes, depth: args.depth, movetime: args.movetime, time: args.time, inc: args.inc };
  const referee = new Referee({ log: () => {} });
  const score = { first: 0, second: 0, draws: 0 };
  const pairScores = [];
  let next = 0;
  const started = Date.now();

  async function runner() {
    while (next < pairs) {
      const n = next++;
      const [startFen, moves] = openings[n].split('|');
      const game = { limits, maxPlies: args.maxPlies, startFen: startFen.trim(), opening: moves.trim().split(/\s+/).filter(Boolean) };
      const a = new Side({ path: args.engine1, name: 'engine1', options: args.options1 });
      const b = new Side({ path: args.engine2, name: 'engine2', options: args.options2 });
      let pair = 0;
      for (const r of await referee.playPair(a, b, game)) {
        if (r.result === '1/2-1/2') {
          score.draws++;
          pair += 0.5;
        } else if (r.result === '1-0' || r.result === '0-1') {
          const winner = r.result === '1-0' ? r.white : r.black;
          score[winner === 'engine1' ? 'first' : 'second']++;
          pair += winner === 'engine1' ? 1 : 0;
        }
      }
      pairScores.push(pair / 2);
      const games = score.first + score.second + score.draws;
      if (games % 20 === 0 || pairScores.length === pairs) {
        const e = eloSummary(pairScores);
        const rate = (Date.now() - started) / 1000 / games;
        console.log(`${games} games: +${score.first} -${score.second} =${score.draws}, Elo ${e.elo.toFixed(1)} ` +
          `[${e.low.toFixed(1)}, ${e.high.toFixed(1)}], about ${((args.games - games) * rate / 60).toFixed(1)} min left`);
      }
    }
  }
  await Promise.all(Array.from({ length: args.concurrency }, runner));
  const e = eloSummary(pairScores);
  console.log(`Score engine1 - engine2: +${score.first} -${score.second} =${score.draws} ` +
    `(${(100 * e.score).toFixed(1)}%), Elo ${e.elo.toFixed(1)}, 95% interval [${e.low.toFixed(1)}, ${e.high.toFixed(1)}]`);
  if (referee.faults.length) {
    console.log(`${referee.faults.length} fault(s):\n${faultReport(referee.faults)}`);
    process.exit(1);
  }
  console.log('No faults.');
}

if (import.meta.url === `file://${process.argv[1]}`) await main();
