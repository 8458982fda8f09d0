// The command line both match programs share: the engines, their options and the search limit.
// `extra(key, value, args)` handles a program's own arguments and returns true when it took one.
export function parseMatchArgs(argv, defaults, extra) {
  const a = { options1: {}, options2: {}, maxPlies: 400, ...defaults };
  for (let i = 0; i < argv.length; i++) {
    const k = argv[i];
    const v = () => {
      if (i + 1 >= argv.length) throw new Error(`${k} needs a value`);
      return argv[++i];
    };
    const opt = (target) => {
      const [name, ...rest] = v().split('=');
      target[name] = rest.join('=');
    };
    if (k === '--engine1') a.engine1 = v();
    else if (k === '--engine2') a.engine2 = v();
    else if (k === '--games') a.games = Number(v());
    else if (k === '--nodes') a.nodes = Number(v());
    else if (k === '--depth') a.depth = Number(v());
    else if (k === '--movetime') a.movetime = Number(v());
    else if (k === '--tc') {
      const [t, inc] = v().split('+');
      a.time = Number(t);
      a.inc = Number(inc ?? 0);
    } else if (k === '--option1') opt(a.options1);
    else if (k === '--option2') opt(a.options2);
    else if (k === '--max-plies') a.maxPlies = Number(v());
    else if (!extra(k, v, a)) throw new Error(`unknown argument ${k}`);
  }
  if (!a.engine1) throw new Error('--engine1 is required');
  a.engine2 ??= a.engine1;
  return a;
}
